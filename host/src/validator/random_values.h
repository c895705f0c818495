#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::validator {

uint64_t mix(uint64_t x);
uint64_t hashText(const std::wstring& text);

// The validator's only source of chance: every choice follows from the seed.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix(state_++ * 0x2545F4914F6CDD1Dull + 0x1234567ull); }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    int64_t between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

// The rates and block sizes of the strictest hosts: up to 768 kHz and a fractional rate, up to
// 16384 samples a block.
inline constexpr float kRates[] = {8000.0f,   22050.0f, 44100.0f,  48000.0f,  96000.0f,
                                   192000.0f, 31999.5f, 384000.0f, 768000.0f, 1234.5678f};
inline constexpr int32_t kBlockSizes[] = {1, 2, 3, 17, 64, 100, 127, 1024, 4096, 8192, 16384};

// Values no host sends on purpose: NaNs, infinities, extremes, subnormals.
float specialFloat(Random& random);
// Any float, specials included.
float randomFloat(Random& random);
// A finite float of ordinary size, as a patch would hold (at most 1e6 in magnitude).
float ordinaryFloat(Random& random);
// An input value counts as ordinary when it is finite and at most this large.
inline constexpr float kOrdinaryLimit = 1e6f;
bool isOrdinary(float value);
int32_t randomInt(Random& random, bool list);

// Bytes of a value event of the data type; ordinary keeps floats (also those in blobs) ordinary.
std::vector<unsigned char> valueBytes(Random& random, int32_t dataType, bool ordinary = false);
std::vector<unsigned char> randomText(Random& random);
std::vector<unsigned char> randomBlob(Random& random, bool ordinary = false);
// True when every float record the bytes hold (4 bytes each, from the first) is ordinary.
bool ordinaryRecords(const std::vector<unsigned char>& bytes);

}  // namespace host::validator
