// libFuzzer's entry points over the one target linked into this executable.

#include <cstdio>
#include <cstdlib>

#include "fuzz/target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::targets().size() != 1) {
        std::fprintf(stderr, "a fuzz executable links exactly one target\n");
        std::abort();
    }
    // A first empty run loads what the target needs before coverage counting starts.
    fuzz::targets().front().entry(nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::targets().front().entry(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    const fuzz::Target& target = fuzz::targets().front();
    if (target.mutator == nullptr) return LLVMFuzzerMutate(data, size, maxSize);
    return target.mutator(data, size, maxSize, seed, &LLVMFuzzerMutate);
}
