#pragma once

#include <cstdint>

namespace mp {

// Data-type codes of a pin, as the host's pin list and the pin classes report them.
enum PinDataType : int32_t {
    kTypeList = 0,
    kTypeText = 1,
    kTypeMidi = 2,
    kTypeBool = 4,
    kTypeAudio = 5,
    kTypeFloat = 6,
    kTypeInt = 8,
    kTypeBlob = 10,
};

enum PinDirection : int32_t {
    kDirectionIn = 0,
    kDirectionOut = 1,
};

// The two halves a module identifier can register.
enum PartKind : int32_t {
    kPartAudio = 0,
    kPartGui = 2,
};

}  // namespace mp
