// android::sp: a strong reference to a RefBase object.
#pragma once

#include <cstddef>
#include <utility>

namespace android {

template <typename T>
class sp {
public:
    sp() = default;
    sp(std::nullptr_t) {}
    // The count lives in the object and starts at 0, so wrapping the same raw pointer in several
    // sp objects still counts correctly.
    sp(T* other) : mPtr(other) {
        if (mPtr != nullptr) mPtr->incStrong(this);
    }
    sp(const sp& other) : sp(other.mPtr) {}
    sp(sp&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    ~sp() { clear(); }

    sp& operator=(const sp& other) {
        // The copy takes its reference before the old object loses one, so assigning an sp to
        // itself cannot delete the object.
        sp copy(other);
        std::swap(mPtr, copy.mPtr);
        return *this;
    }
    sp& operator=(sp&& other) noexcept {
        sp moved(std::move(other));
        std::swap(mPtr, moved.mPtr);
        return *this;
    }
    sp& operator=(T* other) { return *this = sp(other); }

    void clear() {
        if (mPtr != nullptr) {
            T* old = mPtr;
            // Emptied before the count drops, because decStrong may run a destructor that reaches
            // this sp again.
            mPtr = nullptr;
            old->decStrong(this);
        }
    }

    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(std::nullptr_t) const { return mPtr == nullptr; }
    bool operator!=(std::nullptr_t) const { return mPtr != nullptr; }

private:
    T* mPtr = nullptr;
};

}  // namespace android
