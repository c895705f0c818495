#pragma once

#include <cstdint>

// A byte count and a byte array, copied and compared by value. The storage is aligned for any
// scalar read and moves only when the size changes, so readers may keep a pointer into it until
// the next assignment.
class MpBlob {
public:
    MpBlob() = default;
    MpBlob(const MpBlob& other);
    MpBlob& operator=(const MpBlob& other);
    ~MpBlob();

    // Reallocates only when the size changes; throws std::bad_alloc when that fails.
    void assignBytes(int32_t size, const void* data);
    int32_t byteCount() const { return size_; }
    const unsigned char* bytes() const { return data_; }
    unsigned char* mutableBytes() { return data_; }

    friend bool operator==(const MpBlob& a, const MpBlob& b);

private:
    int32_t size_ = 0;
    unsigned char* data_ = nullptr;
};
