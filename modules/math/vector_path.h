#pragma once

// The instruction set the module file's vector kernels run on, chosen once when the module file
// loads. Every path gives the same bits; the wider one only does more samples per instruction.

namespace vk {

enum class VectorPath {
    baseline,  // SSE2, which every x86-64 processor has
    avx2,      // AVX2 (no FMA): eight lanes, and hardware floor and trunc
};

// The path of this process: AVX2 when the processor and the operating system support it, unless
// the environment variable VK_DSP_BASELINE is set to anything but "" or "0" when the module file
// loads.
VectorPath vectorPath();

// Whether this processor can run the AVX2 path at all (what the choice was made from).
bool processorHasAvx2();

const char* vectorPathName(VectorPath path);

}  // namespace vk
