#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/pin_codes.h"

namespace host {

// A pin data type by name: `name` is how the command line reads and writes it, `reportName` how
// the validator's reports spell it in a sentence.
struct DataTypeName {
    int32_t code;
    std::string_view name;
    std::string_view reportName;
};

inline constexpr DataTypeName kDataTypeNames[] = {
    {mp::kTypeList, "list", "list"},    {mp::kTypeText, "text", "text"},
    {mp::kTypeMidi, "midi", "MIDI"},    {mp::kTypeBool, "bool", "bool"},
    {mp::kTypeAudio, "audio", "audio"}, {mp::kTypeFloat, "float", "float"},
    {mp::kTypeInt, "int", "int"},       {mp::kTypeBlob, "blob", "blob"},
};

// The row of a data-type code, or of a command-line name; null when the table has none.
constexpr const DataTypeName* findDataType(int32_t code) {
    for (const DataTypeName& type : kDataTypeNames) {
        if (type.code == code) return &type;
    }
    return nullptr;
}

constexpr const DataTypeName* findDataType(std::string_view name) {
    for (const DataTypeName& type : kDataTypeNames) {
        if (type.name == name) return &type;
    }
    return nullptr;
}

}  // namespace host
