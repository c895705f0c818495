/*
 * Turns one seeded generator into test data: floats, integers, text, blobs and MIDI bytes that
 * range from everyday values to extremes. valueBytes picks the maker by data type, and its
 * ordinary flag swaps the float source in floats and blobs. isOrdinary and ordinaryRecords judge
 * values by the same limit that ordinaryFloat keeps to. Nothing here holds state of its own: the
 * draws advance the caller's Random, so changing their number or order changes whatever is drawn
 * later from that seed.
 */
#include "validator/random_values.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/session.h"
#include "sdk/events.h"

namespace host::validator {

// The SplitMix64 scrambler. The addition, the shift-xors and the odd multipliers can each be
// undone modulo 2^64, so two different inputs never give the same result, while close inputs, such
// as a counter's, come out looking unrelated.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// FNV-1a taken over whole characters instead of bytes. Empty text returns the starting constant.
uint64_t hashText(const std::wstring& text) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (wchar_t c : text) h = (h ^ static_cast<uint32_t>(c)) * 0x100000001B3ull;
    return h;
}

// The two values near 2^31 sit just outside the int32_t range: 2147483648 is one above its maximum
// and -2147483904 is the next float below its minimum, so a conversion to int32_t meets both
// edges.
float specialFloat(Random& random) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::bit_cast<float>(0x7F800001u),  // signalling NaN
        std::bit_cast<float>(0xFFC12345u),
        kInf,
        -kInf,
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::bit_cast<float>(0x007FFFFFu),  // largest subnormal
        0.0f,
        -0.0f,
        1e30f,
        -1e30f,
        1e-30f,
        2147483648.0f,
        -2147483904.0f,
        16777217.0f,
    };
    return random.pick(specials);
}

float randomFloat(Random& random) {
    switch (random.below(6)) {
        case 0:
            return static_cast<float>(random.unit() * 2.0 - 1.0);
        case 1:
            return static_cast<float>(random.unit() * 20.0 - 10.0);
        case 2:
            return static_cast<float>(random.between(-4, 20));
        case 3:
            // The first factor is at most 1 in magnitude, so the product stays within 1e38 and the
            // cast cannot overflow. Exponents near -40 give subnormals.
            return static_cast<float>((random.unit() * 2.0 - 1.0) *
                                      std::pow(10.0, random.between(-40, 38)));
        case 4:
            // Takes any 32 bits, so NaNs with arbitrary payloads can turn up here.
            return std::bit_cast<float>(static_cast<uint32_t>(random.next()));
        default:
            return specialFloat(random);
    }
}

// Mirrors randomFloat without the raw bits and the specials. Each case stays within
// kOrdinaryLimit: the exponent stops at 6, and the edges reach exactly 1e6, which isOrdinary still
// accepts.
float ordinaryFloat(Random& random) {
    switch (random.below(6)) {
        case 0:
            return static_cast<float>(random.unit() * 2.0 - 1.0);
        case 1:
            return static_cast<float>(random.unit() * 20.0 - 10.0);
        case 2:
            return static_cast<float>(random.between(-4, 20));
        case 3:
            return static_cast<float>((random.unit() * 2.0 - 1.0) *
                                      std::pow(10.0, random.between(-40, 6)));
        case 4: {
            const float edges[] = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 1e-7f, 1e6f, -1e6f};
            return random.pick(edges);
        }
        default:
            return static_cast<float>(random.unit() * 2000.0 - 1000.0);
    }
}

// A NaN compares false and an infinity exceeds the limit, so both are refused without a test of
// their own.
bool isOrdinary(float value) { return std::fabs(value) <= kOrdinaryLimit; }

int32_t randomInt(Random& random, bool list) {
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::min() + 1,
                                std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max() - 1,
                                -1,
                                0,
                                1 << 30,
                                -(1 << 30),
                                65536,
                                -65536};
    // A list draws from four cases and so never reaches the default; its first case also narrows
    // to 0 to 8.
    switch (random.below(list ? 4 : 5)) {
        case 0:
            return static_cast<int32_t>(random.between(0, list ? 8 : 20));
        case 1:
            return static_cast<int32_t>(random.between(-10, 100));
        case 2:
            return random.pick(extremes);
        case 3:
            return static_cast<int32_t>(random.next());
        default:
            return static_cast<int32_t>(random.between(-100000, 100000));
    }
}

std::vector<unsigned char> randomText(Random& random) {
    const size_t length = random.chance(0.05) ? random.between(200, 3000) : random.between(0, 40);
    const uint16_t specials[] = {0x0000, 0x0020, 0x0009, 0x000A, 0xD800, 0xDBFF, 0xDC00,
                                 0xDFFF, 0xFFFE, 0xFFFF, 0x00E9, 0x4E2D, 0xFEFF, 0x002D};
    const char hex[] = "0123456789abcdefABCDEF #,-+.xXgG";
    std::vector<unsigned char> bytes;
    bytes.reserve(length * 2);
    // Style 0, a third of the texts, uses only the hex table. The others take about 4 in 10 units
    // from the specials or from any 16 bits, so lone surrogates and embedded zeros occur.
    const uint32_t style = random.below(3);
    for (size_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        const uint32_t roll = random.below(10);
        if (style == 0 || roll < 6) {
            unit = static_cast<unsigned char>(hex[random.below(sizeof(hex) - 1)]);
        } else if (roll < 8) {
            unit = random.pick(specials);
        } else {
            unit = static_cast<uint16_t>(random.next());
        }
        // Low byte first, two bytes per UTF-16 unit. No terminator is added.
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// The size need not be a multiple of 4: with size 10, two floats fill bytes 0 to 7, and bytes 8
// and 9 are zero. Ordinary blobs must take the float path, since raw bytes could form a NaN or a
// huge value.
std::vector<unsigned char> randomBlob(Random& random, bool ordinary) {
    size_t size = 0;
    switch (random.below(5)) {
        case 0:
            size = random.between(0, 16);
            break;
        case 1:
            size = 4 * random.between(0, 64);
            break;
        case 2:
            size = 8 * random.between(0, 300);
            break;
        case 3:
            size = random.between(1000, 20000);
            break;
        default:
            size = random.between(0, 100);
            break;
    }
    std::vector<unsigned char> bytes(size);
    if (ordinary || random.chance(0.5)) {
        // Float records, the layout of impulse responses and point frames.
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const float value = ordinary ? ordinaryFloat(random) : randomFloat(random);
            std::memcpy(bytes.data() + i, &value, 4);
        }
        for (size_t i = size - size % 4; i < size; ++i) bytes[i] = 0;
    } else {
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.next());
    }
    return bytes;
}

// One to three bytes left over at the end are ignored, and empty bytes count as ordinary. The
// memcpy avoids reading a float through an unaligned address.
bool ordinaryRecords(const std::vector<unsigned char>& bytes) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float value;
        std::memcpy(&value, bytes.data() + i, 4);
        if (!isOrdinary(value)) return false;
    }
    return true;
}

namespace {

// Chooses evenly among a three-byte channel message, a two-byte one, a framed system exclusive
// with up to 40 data bytes, and one to six arbitrary bytes. The result is never empty.
std::vector<unsigned char> randomMidi(Random& random) {
    std::vector<unsigned char> bytes;
    switch (random.below(4)) {
        case 0: {
            const unsigned char statuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xE0};
            bytes = {static_cast<unsigned char>(random.pick(statuses) | random.below(16)),
                     static_cast<unsigned char>(random.below(128)),
                     static_cast<unsigned char>(random.below(128))};
            break;
        }
        case 1:
            // Combining 0 to 31 with 0xC0 gives 0xC0 to 0xDF, so program change and channel
            // pressure both appear, on all 16 channels. The data byte may exceed 127.
            bytes = {static_cast<unsigned char>(0xC0 | random.below(32)),
                     static_cast<unsigned char>(random.below(256))};
            break;
        case 2: {
            bytes.push_back(0xF0);
            const size_t length = random.between(0, 40);
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<unsigned char>(random.below(128)));
            }
            bytes.push_back(0xF7);
            break;
        }
        default: {
            const size_t length = random.between(1, 6);
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<unsigned char>(random.next()));
            }
            break;
        }
    }
    return bytes;
}

}  // namespace

std::vector<unsigned char> valueBytes(Random& random, int32_t dataType, bool ordinary) {
    switch (dataType) {
        case mp::kTypeFloat:
            return floatBytes(ordinary ? ordinaryFloat(random) : randomFloat(random));
        case mp::kTypeInt:
            return intBytes(randomInt(random, false));
        case mp::kTypeList:
            return intBytes(randomInt(random, true));
        case mp::kTypeBool:
            // One bool in ten takes any byte, so that values other than 0 and 1 are tried.
            if (random.chance(0.1)) return {static_cast<unsigned char>(random.next())};
            return {static_cast<unsigned char>(random.below(2))};
        case mp::kTypeText:
            return randomText(random);
        case mp::kTypeBlob:
            return randomBlob(random, ordinary);
        case mp::kTypeMidi:
            return randomMidi(random);
        default:
            return intBytes(static_cast<int32_t>(random.next()));
    }
}

}  // namespace host::validator
