#include "math/vector_path.h"

#include <cstdlib>
#include <cstring>

namespace vk {

namespace {

bool baselineForced() {
    const char* value = std::getenv("VK_DSP_BASELINE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

VectorPath choosePath() {
    if (processorHasAvx2() && !baselineForced()) return VectorPath::avx2;
    return VectorPath::baseline;
}

// Made when the module file loads, so the environment is read once and never on the audio thread.
[[maybe_unused]] const VectorPath chosenAtLoad = vectorPath();

}  // namespace

bool processorHasAvx2() {
    // The library's check includes the operating system's saving of the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

VectorPath vectorPath() {
    static const VectorPath chosen = choosePath();
    return chosen;
}

const char* vectorPathName(VectorPath path) {
    return path == VectorPath::avx2 ? "avx2" : "baseline";
}

}  // namespace vk
