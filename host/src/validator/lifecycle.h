#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/validator.h"

namespace host::validator {

// Creates, opens and destroys instances a hundred times over random rates, block sizes and extra
// pins, running a few blocks now and then.
std::optional<Fault> checkLifecycle(const ModuleLibrary& library, const std::wstring& identifier,
                                    uint64_t seed, SharedMemoryPool& pool);

}  // namespace host::validator
