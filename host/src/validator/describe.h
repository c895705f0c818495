#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/hosted_instance.h"
#include "host/validator.h"

namespace host::validator {

std::string pinText(int32_t pinId);
// The value and its bit pattern.
std::string floatText(float value);
std::string hexBytes(const std::vector<unsigned char>& bytes, size_t limit = 24);
// The data type as a report spells it; "?" for a code the host does not know.
std::string_view typeName(int32_t dataType);
std::string describeValue(int32_t dataType, const std::vector<unsigned char>& bytes);
std::string describeDelivery(const Delivery& delivery);
std::string describeBlocks(int32_t blockSize, const std::vector<int32_t>& lengths);

}  // namespace host::validator
