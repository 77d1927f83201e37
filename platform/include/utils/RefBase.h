// Intrusive strong reference counting for objects held through android::sp.
#pragma once

#include <atomic>
#include <cstdint>

namespace android {

class RefBase {
public:
    void incStrong(const void* id) const;
    // Deletes the object when the last strong reference goes.
    void decStrong(const void* id) const;
    int32_t getStrongCount() const { return mStrong.load(std::memory_order_relaxed); }

protected:
    RefBase() = default;
    virtual ~RefBase();
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

private:
    mutable std::atomic<int32_t> mStrong{0};
};

}  // namespace android
