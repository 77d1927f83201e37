// The tests' temporary folder: made under TMPDIR, gone with its contents when
// the object goes, also when the test fails on the way.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Sets TMPDIR while it lives.
class TmpdirSet {
public:
    explicit TmpdirSet(const std::string& dir) {
        const char* old = getenv("TMPDIR");
        mHad = old != nullptr;
        if (mHad) mOld = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirSet() {
        if (mHad) {
            setenv("TMPDIR", mOld.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool mHad = false;
    std::string mOld;
};

void fill(const std::string& dir) {
    fs::create_directories(dir + "/a/b");
    std::ofstream(dir + "/a/b/file") << "x";
    std::ofstream(dir + "/top") << "y";
}

TEST(TempFolder, MadeUnderTmpdir) {
    qvtest::TempFolder outer("qvtest_outer");
    ASSERT_TRUE(outer.made());
    std::string inner;
    {
        TmpdirSet set(outer.path());
        qvtest::TempFolder folder("qvtest_inner");
        ASSERT_TRUE(folder.made());
        inner = folder.path();
        EXPECT_EQ(fs::path(inner).parent_path(), fs::path(outer.path()));
        EXPECT_EQ(fs::path(inner).filename().string().rfind("qvtest_inner_", 0), 0u) << inner;
        EXPECT_TRUE(fs::is_directory(inner));
    }
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(fs::is_empty(outer.path()));
}

TEST(TempFolder, NotMadeWhenTmpdirIsMissing) {
    qvtest::TempFolder outer("qvtest_outer");
    ASSERT_TRUE(outer.made());
    TmpdirSet set(outer.path() + "/missing");
    qvtest::TempFolder folder("qvtest_inner");
    EXPECT_FALSE(folder.made());
    EXPECT_EQ(folder.path(), "");
    EXPECT_TRUE(fs::is_empty(outer.path()));
}

TEST(TempFolder, RemovedWithItsContents) {
    std::string path;
    {
        qvtest::TempFolder folder("qvtest_full");
        ASSERT_TRUE(folder.made());
        path = folder.path();
        fill(path);
    }
    EXPECT_FALSE(fs::exists(path));
}

// A move hands the folder over: the source no longer removes it, the target
// removes the one it held before.
TEST(TempFolder, MoveHandsTheFolderOver) {
    qvtest::TempFolder first("qvtest_first");
    ASSERT_TRUE(first.made());
    const std::string firstPath = first.path();
    std::string secondPath;
    {
        qvtest::TempFolder moved(std::move(first));
        EXPECT_FALSE(first.made());
        EXPECT_EQ(moved.path(), firstPath);
        qvtest::TempFolder second("qvtest_second");
        secondPath = second.path();
        fill(secondPath);
        second = std::move(moved);
        EXPECT_FALSE(fs::exists(secondPath));
        EXPECT_EQ(second.path(), firstPath);
        EXPECT_TRUE(fs::is_directory(firstPath));
    }
    EXPECT_FALSE(fs::exists(firstPath));
}

std::string gFailedPath;

void failWithAFolder() {
    qvtest::TempFolder folder("qvtest_failed");
    gFailedPath = folder.path();
    fill(gFailedPath);
    ASSERT_TRUE(false) << "failed on the way";
}

void throwWithAFolder() {
    qvtest::TempFolder folder("qvtest_thrown");
    gFailedPath = folder.path();
    fill(gFailedPath);
    throw std::runtime_error("thrown on the way");
}

TEST(TempFolder, RemovedWhenTheTestFails) {
    gFailedPath.clear();
    EXPECT_FATAL_FAILURE(failWithAFolder(), "failed on the way");
    ASSERT_FALSE(gFailedPath.empty());
    EXPECT_FALSE(fs::exists(gFailedPath));

    gFailedPath.clear();
    EXPECT_THROW(throwWithAFolder(), std::runtime_error);
    ASSERT_FALSE(gFailedPath.empty());
    EXPECT_FALSE(fs::exists(gFailedPath));
}

}  // namespace
