// qvhost removes only what it made: an output folder is emptied only when it
// bears qvhost's marker, and a call whose own inputs lie in an output folder,
// or whose --out or --root is the system's root folder, runs nothing and
// removes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OutputFolders.h"
#include "QvhostRun.h"
#include "Scenario.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qvhosttest::CliRun;

class QvhostOutputFolders : public qvhosttest::InTempFolder {
protected:
    std::string out() const { return dir() + "/out"; }
    std::string folder() const { return out() + "/t"; }
    std::string marker() const { return folder() + "/.qvhost-output"; }

    std::string write(const std::string& path, const json& scenario) const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << scenario.dump(2);
        return path;
    }
    // qvhost over the files, outputs under out().
    CliRun run(const std::vector<std::string>& files, const std::string& options = "") const {
        return qvhosttest::runQvhostFiles(dir(), "--log-level 7 " + options, files);
    }
    // A first run, so that folder() is one qvhost made.
    void madeByQvhost() const {
        const CliRun r = run({write(dir() + "/first.json", glue())});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(fs::is_regular_file(marker()));
    }

public:
    // The glue test plug-in copying one small frame; its folder is <out>/t.
    static json glue() {
        return json::parse(R"({
          "name": "t", "deliverable": "com.velora.test.glue",
          "nodes": [ { "nodeInstance": "G" } ],
          "frames": [ { "inputs":  { "0": [ { "pattern": "grid", "format": 17, "width": 64, "height": 32 } ] },
                        "outputs": { "0": [ { "format": 17, "width": 64, "height": 32 } ] } } ]
        })");
    }
};

std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expectNothingRan(const CliRun& r, const std::string& what) {
    EXPECT_EQ(r.status, 1) << what << ":\n" << r.output;
    EXPECT_NE(r.output.find("qvhost: no scenario was run, nothing was removed"), std::string::npos)
        << what << ":\n" << r.output;
    EXPECT_EQ(r.output.find("== "), std::string::npos) << what << ":\n" << r.output;
}

// What stands at <out>/<name> decides: only an empty folder or one that
// bears the marker is used; anything else is refused, and kept as it was.
TEST_F(QvhostOutputFolders, WhatStandsAtTheOutputPathDecides) {
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* message;  // empty: the scenario runs
        std::vector<std::string> kept;  // relative to dir(), with their text
    };
    const auto own = [this]() {
        fs::create_directories(folder());
        std::ofstream(folder() + "/main.cpp") << "mine";
    };
    const auto file = [this]() {
        fs::create_directories(out());
        std::ofstream(folder()) << "mine";
    };
    const auto link = [this]() {
        fs::create_directories(dir() + "/elsewhere");
        std::ofstream(dir() + "/elsewhere/main.cpp") << "mine";
        fs::create_directories(out());
        fs::create_directory_symlink(dir() + "/elsewhere", folder());
    };
    const auto forged = [this, own]() {
        own();
        std::ofstream(marker()) << "";
    };
    // qvhost's own marker, moved aside and reached through a link.
    const auto linkedMarker = [this, own]() {
        madeByQvhost();
        fs::rename(marker(), dir() + "/marker");
        own();
        fs::create_symlink(dir() + "/marker", marker());
    };
    // Opened for reading, a fifo would block until a writer came.
    const auto fifoMarker = [this, own]() {
        own();
        ASSERT_EQ(mkfifo(marker().c_str(), 0644), 0) << std::strerror(errno);
    };
    const auto empty = [this]() { fs::create_directories(folder()); };
    const auto made = [this]() {
        madeByQvhost();
        std::ofstream(folder() + "/stale.txt") << "an earlier run's";
    };
    const Row rows[] = {
        {"a folder with a file qvhost did not make", own,
         "qvhost did not make {out}/t (a folder without its marker file \".qvhost-output\"), so it does not empty it",
         {"out/t/main.cpp"}},
        {"a file", file, "qvhost did not make {out}/t (a file, not a folder), so it does not replace it", {"out/t"}},
        {"a link to a folder with files", link, "qvhost did not make {out}/t (a link), so it neither follows nor removes it",
         {"elsewhere/main.cpp", "out/t/main.cpp"}},
        {"a marker file of another content", forged, "qvhost did not make {out}/t (a folder without its marker",
         {"out/t/main.cpp"}},
        {"the marker reached through a link", linkedMarker,
         "qvhost did not make {out}/t (a folder without its marker", {"out/t/main.cpp"}},
        {"a fifo named as the marker", fifoMarker, "qvhost did not make {out}/t (a folder without its marker",
         {"out/t/main.cpp"}},
        {"an empty folder", empty, "", {}},
        {"a folder qvhost made", made, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out());
        fs::remove_all(dir() + "/elsewhere");
        fs::remove(dir() + "/marker");
        row.make();
        const CliRun r = run({write(dir() + "/s.json", glue())});
        std::string message = row.message;
        if (!message.empty()) message.replace(message.find("{out}"), 5, out());
        if (message.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(text(marker()).rfind("qvhost made this folder", 0), 0u) << "no marker";
            EXPECT_FALSE(fs::exists(folder() + "/stale.txt")) << "not emptied";
            EXPECT_TRUE(fs::exists(folder() + "/G_frame0_out0_0.png")) << r.output;
        } else {
            expectNothingRan(r, row.what);
            EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json: " + message), std::string::npos) << r.output;
        }
        for (const std::string& kept : row.kept) EXPECT_EQ(text(dir() + "/" + kept), "mine") << kept;
    }
    // The link itself stays a link.
    fs::remove_all(out());
    fs::remove_all(dir() + "/elsewhere");
    link();
    run({write(dir() + "/s.json", glue())});
    EXPECT_TRUE(fs::is_symlink(folder()));
}

// Emptying a folder qvhost made removes a link it holds, not what the link
// leads to.
TEST_F(QvhostOutputFolders, EmptyingFollowsNoLink) {
    madeByQvhost();
    fs::create_directories(dir() + "/elsewhere");
    std::ofstream(dir() + "/elsewhere/main.cpp") << "mine";
    fs::create_directory_symlink(dir() + "/elsewhere", folder() + "/linked");
    fs::create_symlink(dir() + "/elsewhere/main.cpp", folder() + "/file-link");
    const CliRun r = run({write(dir() + "/s.json", glue())});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() + "/linked")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() + "/file-link")));
    EXPECT_EQ(text(dir() + "/elsewhere/main.cpp"), "mine");
}

// A mount point in a folder qvhost made is not entered, whatever is mounted
// there (a bind mount of a folder of the same file system too): the call is
// refused naming it, and nothing is removed, in the mount or beside it.
// Needs a mount namespace of the test's own, skipped where there is none.
TEST_F(QvhostOutputFolders, MountPointsAreNotEntered) {
    if (qvhosttest::runCommand("unshare -rm true").status != 0) GTEST_SKIP() << "no mount namespace here";
    struct Row {
        const char* what;
        std::string at;     // the mount point, made in the folder qvhost made
        std::string mount;  // shell words mounting at $m, its file main.cpp reading "mine"
    };
    const Row rows[] = {
        {"a tmpfs", "mnt", "mount -t tmpfs none $m && echo mine > $m/main.cpp"},
        {"a folder of the same file system", "mnt", "mount --bind $e $m"},
        {"a folder of the same file system, deeper", "a/b/mnt", "mount --bind $e $m"},
        {"a file", "main.cpp", "mount --bind $e/main.cpp $m"},
    };
    const std::string elsewhere = dir() + "/elsewhere";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out());
        fs::remove_all(elsewhere);
        madeByQvhost();
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere + "/main.cpp") << "mine\n";
        const std::string earlier = folder() + "/G_frame0_out0_0.png";
        const std::string m = folder() + "/" + row.at;
        if (row.at == "main.cpp") {
            std::ofstream(m) << "";
        } else {
            fs::create_directories(m);
        }
        const std::string args = "--log-level 7 --no-images --deliverables " + qvhosttest::deliverablesFolder() +
                                 " --out " + out() + " " + write(dir() + "/s.json", glue());
        const std::string show = row.at == "main.cpp" ? "cat $m" : "cat $m/main.cpp";
        const CliRun r = qvhosttest::runCommand("m=" + m + " e=" + elsewhere + " unshare -rm sh -c '" + row.mount +
                                                " && cd " + dir() + " && " + qvhosttest::qvhostCommand(args) +
                                                "; echo status $?; " + show + "'");
        ASSERT_EQ(r.output.find("mount:"), std::string::npos) << "the mount failed: " << r.output;
        EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json: qvhost does not empty the output folder " + folder() +
                                ": " + m + " is a mount point, which it does not enter"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("qvhost: no scenario was run, nothing was removed\nstatus 1\nmine\n"),
                  std::string::npos)
            << r.output;
        EXPECT_TRUE(fs::exists(earlier)) << "removed beside the mount";
        EXPECT_EQ(text(elsewhere + "/main.cpp"), "mine\n");
    }
}

// The emptying itself stops at a mount point, should one appear once the call
// has looked: each one is named, and what lies beside them is removed. In a
// child process with a mount namespace of its own, skipped where there is none.
TEST(OutputFolderEmptying, StopsAtEachMountPoint) {
    qvtest::TempFolder temp("qvhost-test");
    ASSERT_TRUE(temp.made());
    const std::string t = temp.path() + "/out/t", elsewhere = temp.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/main.cpp") << "mine";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const auto say = [&](const std::string& what, int status) {
            const ssize_t n = ::write(pipeFds[1], what.data(), what.size());
            _exit(n == ssize_t(what.size()) ? status : 3);
        };
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("", 77);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) say("", 77);
        try {
            qvhost::prepareOutputFolder(t);  // made and marked
            std::ofstream(t + "/stale.txt") << "an earlier run's";
            fs::create_directories(t + "/mnt");
            fs::create_directories(t + "/a/mnt");
            if (mount(elsewhere.c_str(), (t + "/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(elsewhere.c_str(), (t + "/a/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
                say(std::string("mount: ") + std::strerror(errno), 2);
            }
            qvhost::prepareOutputFolder(t);
            say("emptied", 1);
        } catch (const qvhost::ScenarioError& e) {
            say(e.what(), 0);
        }
    }
    close(pipeFds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said.rfind("cannot empty the output folder " + t + ": left ", 0), 0u) << said;
    EXPECT_NE(said.find(t + "/mnt (a mount point)"), std::string::npos) << said;
    EXPECT_NE(said.find(t + "/a/mnt (a mount point)"), std::string::npos) << said;
    EXPECT_EQ(text(elsewhere + "/main.cpp"), "mine");
    EXPECT_FALSE(fs::exists(t + "/stale.txt"));
    EXPECT_TRUE(fs::exists(t + "/.qvhost-output"));
}

// A second call on an output folder another call is using is refused, naming
// it, and removes and writes nothing there; once the first ends, it runs.
TEST_F(QvhostOutputFolders, TwoCallsAtOnceDoNotShareAFolder) {
    madeByQvhost();
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder().c_str(), IN_CLOSE_WRITE), 0);
    // The first call writes its frame, then waits: the test ends it.
    json first = glue();
    first["settleMs"] = 60000;
    const std::string firstFile = write(dir() + "/first-waits.json", first);
    const std::string args[] = {QVHOST_BIN, "--log-level", "7", "--deliverables", qvhosttest::deliverablesFolder(),
                                "--out", out(), firstFile};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir() + "/first.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, QVHOST_BIN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    struct Ender {
        pid_t pid;
        int watch;
        ~Ender() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            close(watch);
        }
    } ender{pid, watch};
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(exited, 0) << std::strerror(errno);
    bool written = false;
    while (!written) {
        pollfd fds[] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(fds, 2, 120000) <= 0 || (fds[1].revents & POLLIN) != 0) break;
        alignas(inotify_event) char buf[4096];
        const ssize_t n = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len != 0 && std::string(e->name) == "G_frame0_out0_0.png") written = true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    close(exited);
    ASSERT_TRUE(written) << "the first call wrote no frame:\n" << text(dir() + "/first.log");

    json second = glue();
    second["nodes"][0]["nodeInstance"] = "H";
    const std::string secondFile = write(dir() + "/second.json", second);
    const CliRun r = run({secondFile});
    expectNothingRan(r, "a second call");
    EXPECT_NE(r.output.find("qvhost: " + secondFile + ": another call of qvhost is using the output folder " + folder() +
                            ", so this one neither empties nor writes it"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::exists(folder() + "/G_frame0_out0_0.png"));
    EXPECT_FALSE(fs::exists(folder() + "/H_frame0_out0_0.png"));

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ender.pid = -1;
    const CliRun again = run({secondFile});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(fs::exists(folder() + "/H_frame0_out0_0.png")) << again.output;
}

// The call's own inputs may not lie in an output folder of the call, by the
// path as given or as resolved: refused, naming both, and all kept.
TEST_F(QvhostOutputFolders, TheCallsInputsAreNotInItsOutputFolders) {
    struct Row {
        const char* what;
        std::function<std::string()> args;  // made inside folder() first
        std::string message;
        std::string kept;  // relative to dir()
    };
    const auto path = [this](const std::string& name) { return folder() + "/" + name; };
    const Row rows[] = {
        {"another scenario file",
         [this, &path]() {
             json other = glue();
             other["name"] = "other";
             return dir() + "/s.json " + write(path("s2.json"), other);
         },
         "the scenario file {t}/s2.json lies in the output folder {t} of {dir}/s.json, which its run empties",
         "out/t/s2.json"},
        {"a raw input",
         [this, &path]() {
             std::ofstream(path("in.yuv")) << std::string(64 * 32 * 3 / 2, '\x40');
             json s = glue();
             s["frames"][0]["inputs"]["0"][0] = {{"file", "out/t/in.yuv"}, {"format", 17}, {"width", 64}, {"height", 32}};
             return write(dir() + "/raw.json", s);
         },
         "the raw input {dir}/out/t/in.yuv of {dir}/raw.json lies in the output folder {t} of {dir}/raw.json",
         "out/t/in.yuv"},
        {"the deliverables folder",
         [this, &path]() {
             fs::create_directories(path("d"));
             fs::copy_file(qvhosttest::deliverablesFolder() + "/com.velora.test.glue.so", path("d/com.velora.test.glue.so"));
             return "--deliverables " + path("d") + " " + dir() + "/s.json";
         },
         "the deliverables folder --deliverables {t}/d lies in the output folder {t} of {dir}/s.json",
         "out/t/d/com.velora.test.glue.so"},
        {"a root folder through a link",
         [this, &path]() {
             fs::create_directories(dir() + "/realroot");
             std::ofstream(dir() + "/realroot/keep.txt") << "mine";
             fs::create_directory_symlink(dir() + "/realroot", path("rootlink"));
             return "--root " + path("rootlink") + " " + dir() + "/s.json";
         },
         "the root folder --root {t}/rootlink lies in the output folder {t} of {dir}/s.json", "out/t/rootlink/keep.txt"},
        {"a scenario file reached through a link",
         [this, &path]() {
             json other = glue();
             other["name"] = "other";
             write(path("s2.json"), other);
             fs::create_symlink(path("s2.json"), dir() + "/linked.json");
             return dir() + "/s.json " + dir() + "/linked.json";
         },
         "the scenario file {dir}/linked.json lies in the output folder {t} of {dir}/s.json, which its run empties",
         "out/t/s2.json"},
        {"the deliverable reached through a link",
         [this, &path]() {
             fs::copy_file(qvhosttest::deliverablesFolder() + "/com.velora.test.glue.so", path("glue.so"));
             fs::create_directories(dir() + "/d");
             fs::create_symlink(path("glue.so"), dir() + "/d/com.velora.test.glue.so");
             return "--deliverables " + dir() + "/d " + dir() + "/s.json";
         },
         "the deliverable {dir}/d/com.velora.test.glue.so of {dir}/s.json lies in the output folder {t} of "
         "{dir}/s.json, which its run empties",
         "out/t/glue.so"},
        {"--out through a link back out of the folder",
         [this, &path]() {
             fs::create_directory_symlink("..", path("L"));
             return "--out " + path("L") + " " + dir() + "/s.json";
         },
         "the folder --out {t}/L runs through {t}/L in the output folder {t}/L/t of {dir}/s.json, which its run "
         "empties ({t}/L/t resolves to {t})",
         "out/t/L"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out());
        fs::remove_all(dir() + "/d");
        fs::remove(dir() + "/linked.json");
        madeByQvhost();
        write(dir() + "/s.json", glue());
        // A --deliverables of the row's comes later and wins.
        const CliRun r = qvhosttest::runQvhostIn(dir(), "--log-level 7 --deliverables " + qvhosttest::deliverablesFolder() +
                                                            " --out " + out() + " " + row.args());
        std::string message = row.message;
        for (const auto& [from, to] : {std::pair{std::string("{t}"), folder()}, std::pair{std::string("{dir}"), dir()}}) {
            for (size_t at; (at = message.find(from)) != std::string::npos;) message.replace(at, from.size(), to);
        }
        expectNothingRan(r, row.what);
        EXPECT_NE(r.output.find("qvhost: " + message), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir() + "/" + row.kept))) << row.kept;
        EXPECT_TRUE(fs::exists(marker()));
    }
}

// A raw input whose real path is longer than the system's path limit opens
// (each link is short), but cannot be resolved to be compared: refused, with
// the reason, and kept.
TEST_F(QvhostOutputFolders, AnInputThatCannotBeResolvedIsRefused) {
    madeByQvhost();
    // Folders of long names deep in the output folder, each reached by a
    // short link "x" beside it; rm removes them where a path would be too long.
    struct Remover {
        std::string out;
        ~Remover() { qvhosttest::runCommand("rm -rf " + out); }
    } remover{out()};
    const std::string name(200, 'n');
    int fd = open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string given = "deep";
    for (int level = 0; level < 25 && fd >= 0; ++level) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << std::strerror(errno);
        ASSERT_EQ(symlinkat(name.c_str(), fd, "x"), 0) << std::strerror(errno);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        given += "/x";
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int file = openat(fd, "in.yuv", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
    ASSERT_GE(file, 0) << std::strerror(errno);
    const std::string frame(64 * 32 * 3 / 2, '\x40');
    ASSERT_EQ(::write(file, frame.data(), frame.size()), ssize_t(frame.size()));
    close(file);
    fs::create_directory_symlink(folder(), dir() + "/deep");
    given += "/in.yuv";

    json s = glue();
    s["frames"][0]["inputs"]["0"][0] = {{"file", given}, {"format", 17}, {"width", 64}, {"height", 32}};
    const CliRun r = run({write(dir() + "/raw.json", s)});
    expectNothingRan(r, "an unresolvable input");
    EXPECT_NE(r.output.find("qvhost: cannot resolve the raw input " + dir() + "/" + given + " of " + dir() +
                            "/raw.json: File name too long"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::exists(dir() + "/" + given));
}

// qvhost run in cwd where it cannot write the system's root folder, for rows
// that hand it "/": as a user who cannot write there, or else in a mount
// namespace of its own with "/" read-only and only cwd writable. Empty where
// neither can be had.
std::optional<CliRun> runWhereRootIsReadOnly(const std::string& cwd, const std::string& args) {
    if (access("/", W_OK) != 0) return qvhosttest::runQvhostIn(cwd, args);
    const std::string readOnly = "unshare -m --propagation private sh -c 'mount --bind " + cwd + " " + cwd +
                                 " && mount -o remount,bind,ro / && ";
    if (qvhosttest::runCommand(readOnly + "! test -w / && test -w " + cwd + "'").status != 0) return std::nullopt;
    return qvhosttest::runCommand(readOnly + "cd " + cwd + " && exec " + qvhosttest::qvhostCommand(args) + "'");
}

// --root or --out that is the system's root folder, also through a link, and
// an --out that cannot be resolved: refused before anything is written.
TEST_F(QvhostOutputFolders, RootOfTheSystemAndUnresolvablePathsAreRefused) {
    fs::create_directory_symlink("loop", dir() + "/loop");
    fs::create_directory_symlink("/", dir() + "/system");
    json named = glue();
    named["name"] = "qvhost-test-" + std::to_string(getpid());
    const std::string s = write(dir() + "/s.json", named);
    struct Row {
        std::string options;
        std::string message;
    };
    const Row rows[] = {
        {"--root /", "the root folder --root \"/\" is the system's root folder"},
        {"--root //", "the root folder --root \"//\" is the system's root folder"},
        {"--root /.", "the root folder --root \"/.\" is the system's root folder"},
        {"--root system", "the root folder --root \"system\" is the system's root folder"},
        {"--out /", "the output folder --out \"/\" is the system's root folder"},
        {"--out system", "the output folder --out \"system\" is the system's root folder"},
        {"--out loop/x", "cannot resolve the output folder --out \"loop/x\": Too many levels of symbolic links"},
    };
    for (const Row& row : rows) {
        const std::optional<CliRun> r = runWhereRootIsReadOnly(
            dir(), "--deliverables " + qvhosttest::deliverablesFolder() + " --out out " + row.options + " " + s);
        if (!r) GTEST_SKIP() << "the system's root folder can be written here, and no mount namespace makes it read-only";
        expectNothingRan(*r, row.options);
        EXPECT_NE(r->output.find("qvhost: " + row.message), std::string::npos) << row.options << ":\n" << r->output;
    }
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_FALSE(fs::exists("/" + named["name"].get<std::string>()));
}

// --out "" is the current folder, not the system's root.
TEST_F(QvhostOutputFolders, EmptyOutIsTheCurrentFolder) {
    json named = glue();
    const std::string name = "qvhost-test-" + std::to_string(getpid());
    named["name"] = name;
    const std::optional<CliRun> r =
        runWhereRootIsReadOnly(dir(), "--log-level 7 --deliverables " + qvhosttest::deliverablesFolder() +
                                          " --out \"\" " + write(dir() + "/s.json", named));
    if (!r) GTEST_SKIP() << "the system's root folder can be written here, and no mount namespace makes it read-only";
    EXPECT_EQ(r->status, 0) << r->output;
    EXPECT_TRUE(fs::is_regular_file(dir() + "/" + name + "/.qvhost-output")) << r->output;
    EXPECT_TRUE(fs::exists(dir() + "/" + name + "/G_frame0_out0_0.png")) << r->output;
    EXPECT_FALSE(fs::exists("/" + name));
}

// A scenario refused by a check, its stand-in sections and helper library
// included, leaves its folder as the earlier run left it.
TEST_F(QvhostOutputFolders, RefusedScenarioKeepsEarlierOutputs) {
    struct Row {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    const Row rows[] = {
        {"unknown adapter key", [](json& s) { s["adapter"]["bogus"] = 1; }, "\"adapter\": unknown key \"bogus\""},
        {"fastmessage of no object", [](json& s) { s["fastmessage"] = 3; }, "\"fastmessage\" must be an object"},
        {"unknown beauty engine key", [](json& s) { s["beautyEngine"]["bogus"] = 1; }, "unknown key \"bogus\""},
        {"unknown helper library", [](json& s) { s["metadataHelper"] = "sometimes"; }, "\"metadataHelper\" must be"},
    };
    madeByQvhost();
    const std::string earlier = folder() + "/G_frame0_out0_0.png";
    ASSERT_TRUE(fs::exists(earlier));
    for (const Row& row : rows) {
        json s = glue();
        row.change(s);
        const CliRun r = run({write(dir() + "/s.json", s)});
        EXPECT_EQ(r.status, 1) << row.what << ":\n" << r.output;
        EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json"), std::string::npos) << row.what << ":\n" << r.output;
        EXPECT_NE(r.output.find(row.message), std::string::npos) << row.what << ":\n" << r.output;
        EXPECT_TRUE(fs::exists(earlier)) << row.what;
    }
}

}  // namespace
