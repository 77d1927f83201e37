// A fresh folder under the system's temporary folder (TMPDIR), removed with
// its contents when the object goes, whether the test passed or failed.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace qvtest {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "qvtest") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        std::string pattern = (base / (prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&& other) noexcept : mPath(std::move(other.mPath)) { other.mPath.clear(); }
    TempFolder& operator=(TempFolder&& other) noexcept {
        if (this != &other) {
            remove();
            mPath = std::move(other.mPath);
            other.mPath.clear();
        }
        return *this;
    }

    // Empty when the folder could not be made.
    const std::string& path() const { return mPath; }
    bool made() const { return !mPath.empty(); }

    // Removes the folder now (also done by the destructor).
    void remove() {
        if (mPath.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
        mPath.clear();
    }

private:
    std::string mPath;
};

}  // namespace qvtest
