// What /proc tells of this process's threads, for tests that wait until a
// thread blocks.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace ldctest {

inline long currentThreadId() { return syscall(SYS_gettid); }

// State letter of a thread of this process ('S' while it waits on a lock).
inline char threadState(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
}

// Waits until the thread has been seen waiting three times in a row; false
// when it was not within ten seconds.
inline bool waitBlocked(long tid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int blocked = 0;
    while (blocked < 3 && std::chrono::steady_clock::now() < end) {
        blocked = threadState(tid) == 'S' ? blocked + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return blocked == 3;
}

inline size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace ldctest
