// An open file descriptor that closes with its holder: the device-path
// resolution and qvhost's folder work hand descriptors on through it.
#ifndef QV_PLATFORM_DESCRIPTOR_H
#define QV_PLATFORM_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace qvplat {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) close(mFd);
    }
    Descriptor(Descriptor&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(mFd, other.mFd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // -1 when it holds none.
    int get() const { return mFd; }
    // Hands the descriptor over, no longer closed here.
    int release() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

}  // namespace qvplat

#endif  // QV_PLATFORM_DESCRIPTOR_H
