// Sends stderr to /dev/null while it lives, so the host's print lines stay
// out of the benchmark's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStderr {
public:
    QuietStderr() {
        fflush(stderr);
        mSaved = dup(2);
        mNull = open("/dev/null", O_WRONLY);
        dup2(mNull, 2);
    }
    ~QuietStderr() {
        dup2(mSaved, 2);
        close(mNull);
        close(mSaved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int mSaved = -1;
    int mNull = -1;
};
