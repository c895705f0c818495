#pragma once

#include <cstdint>
#include <cstring>

namespace mp {

// Status codes shared by every interface of the module file and the host.
enum : int32_t {
    kOk = 0,
    kFail = -1,
    kNoSupport = -2,
};

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const Guid& a, const Guid& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

// Base of every object that crosses between the module file and the host. Objects start with one
// reference, held by whoever made them; the last releaseReference deletes the object.
class IMpUnknown {
public:
    virtual int32_t queryInterface(const Guid& iid, void** object) = 0;
    virtual int32_t addReference() = 0;
    virtual int32_t releaseReference() = 0;

protected:
    ~IMpUnknown() = default;
};

// Reference counting for the implementations on either side.
template <class Interface>
class RefCounted : public Interface {
public:
    int32_t addReference() override { return ++references_; }
    int32_t releaseReference() override {
        const int32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    virtual ~RefCounted() = default;

private:
    int32_t references_ = 1;
};

}  // namespace mp
