#include "sdk/blob.h"

#include <cstring>
#include <new>

namespace {

// operator new's alignment suits every scalar a reader may take from the bytes; going through it
// (not malloc) lets a checking host see blob storage among the module's allocations.
unsigned char* allocateBytes(int32_t size) {
    return static_cast<unsigned char*>(::operator new(static_cast<size_t>(size)));
}

}  // namespace

MpBlob::MpBlob(const MpBlob& other) { assignBytes(other.size_, other.data_); }

MpBlob& MpBlob::operator=(const MpBlob& other) {
    if (this != &other) assignBytes(other.size_, other.data_);
    return *this;
}

MpBlob::~MpBlob() { ::operator delete(data_); }

void MpBlob::reserve(int32_t size) {
    if (size <= capacity_) return;
    unsigned char* fresh = allocateBytes(size);
    if (size_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(size_));
    ::operator delete(data_);
    data_ = fresh;
    capacity_ = size;
}

void MpBlob::assignBytes(int32_t size, const void* data) {
    if (size < 0) size = 0;
    if (size > capacity_) {
        // Copied before the old storage goes, in case data points into it.
        unsigned char* fresh = allocateBytes(size);
        if (data != nullptr) std::memcpy(fresh, data, static_cast<size_t>(size));
        ::operator delete(data_);
        data_ = fresh;
        capacity_ = size;
        size_ = size;
        return;
    }
    size_ = size;
    if (size > 0 && data != nullptr) std::memmove(data_, data, static_cast<size_t>(size));
}

bool operator==(const MpBlob& a, const MpBlob& b) {
    return a.size_ == b.size_ &&
           (a.size_ == 0 || std::memcmp(a.data_, b.data_, static_cast<size_t>(a.size_)) == 0);
}
