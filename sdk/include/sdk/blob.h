#pragma once

#include <cstdint>

// A byte count and a byte array, copied and compared by value. The storage is aligned for any
// scalar read and is kept when the blob shrinks or is cleared: it moves only when a size beyond
// its capacity is assigned or reserved, so readers may keep a pointer into it until the next
// assignment.
class MpBlob {
public:
    MpBlob() = default;
    MpBlob(const MpBlob& other);
    MpBlob& operator=(const MpBlob& other);
    ~MpBlob();

    // Allocates only when size exceeds the capacity; throws std::bad_alloc when that fails.
    void assignBytes(int32_t size, const void* data);
    // Makes room for size bytes without changing the value, so that a later assignment of up to
    // that size allocates nothing (a module reserves outside its process routine).
    void reserve(int32_t size);
    int32_t byteCount() const { return size_; }
    int32_t capacity() const { return capacity_; }
    // Null while the blob is empty.
    const unsigned char* bytes() const { return size_ > 0 ? data_ : nullptr; }

    friend bool operator==(const MpBlob& a, const MpBlob& b);

private:
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    unsigned char* data_ = nullptr;
};
