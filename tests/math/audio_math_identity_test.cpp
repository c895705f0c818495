// The audio-rate math modules against a frozen scalar copy of their per-sample rules, bit for bit,
// through the real module file: every routine on scattered bit patterns (infinities, NaNs,
// subnormals and -0.0 among them), on ordinary values and on edge values, so that the vectorised
// loops and the scalar rule can be told apart if they ever differ. A NaN must stay a NaN.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rig/approximation_reference.h"
#include "rig/rig.h"

namespace {

using rig::Rig;

using rig::kInf;

// Bit patterns rather than literals, because NaNs with a chosen payload or sign have no decimal
// form and constants pinned by their bits can't drift through decimal rounding.
float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

// Edge values, then scattered patterns, then values of ordinary size, of both signs.
std::vector<float> samples() {
    // Several entries are chosen for their product with 10, since many rules scale by 10 first:
    // 838860.8 becomes 8388608, which is 2^23, where floats stop having a fraction, and 12.7 and
    // -12.6 become 127 and -126, near the ends of the float exponent range. 1e30 overflows to
    // infinity once squared.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.05f,
                                 -0.05f,
                                 0.5f,
                                 -0.5f,
                                 0.025f,
                                 0.1f,
                                 1e-30f,
                                 -1e-30f,
                                 fromBits(1),
                                 fromBits(0x80000001u),
                                 838860.8f,
                                 -838860.8f,
                                 12.7f,
                                 -12.6f,
                                 1e30f,
                                 -1e30f,
                                 kInf,
                                 -kInf,
                                 fromBits(0x7FC00000u),
                                 fromBits(0xFFC00000u),
                                 fromBits(0x7F800001u),
                                 fromBits(0x7F7FFFFFu)};
    // The fixed seed makes each run see the same values, so a reported sample index can be
    // reproduced. It must not be 0, because the shifts and exclusive ors below would then yield 0
    // forever.
    std::uint32_t state = 0x2545F491u;
    for (int n = 0; n < 40000; ++n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        values.push_back(fromBits(state));
        // The upper 24 bits convert to float exactly, the factor maps them to 0 up to just below
        // 4, and the subtraction centres them on 0. For example 0 gives -2.0 and 2^23 gives 2.0 -
        // 2.0 = 0.0. With the 24 edge values the list holds 80024 entries.
        values.push_back(static_cast<float>(state >> 8) * 0x1p-22f - 2.0f);
    }
    return values;
}

// One row of the table: a module with one list setting, and the scalar rule it must reproduce. The
// rule sees its inputs in the order of the input pins and must return exactly one value per output
// pin, in the order of those pins, since the test pairs them by index.
struct Routine {
    const wchar_t* id;
    // The first entry is also the one sent a second time in the middle of the run.
    std::vector<std::pair<int32_t, int32_t>> lists;  // (pin, value) at sample 0
    std::vector<int32_t> inputs;
    std::vector<int32_t> outputs;
    // The expected samples of every output for one set of input samples.
    std::function<std::vector<float>(const std::vector<float>&)> rule;
};

using reference::atan2Turns;
using reference::cosTurns;
using reference::exp2Fast;
using reference::exp2Poly;
using reference::log2Quadratic;
using reference::log2Rational;
using reference::sinTurns;

// Angle units 0 radians, 1 degrees, 2 turns.
const float kInputScale[] = {fromBits(0x3FCBB7E4u), fromBits(0x3CE38E39u), 10.0f};
// The angle comes out of atan2Turns in turns, and a single factor turns it into the chosen unit
// and into a sample at once: a quarter turn in degrees is 0.25 * 36 = 9.0, which stands for 90
// degrees. Splitting the factor in two would add a rounding step and change bits.
const float kOutputScale[] = {fromBits(0x3F20D97Cu), 36.0f, 0.1f};

// Base changes for the base 2 approximations: e^x is 2 to the x * log2(e), and ln(y) is log2(y) *
// ln(2). The exponential factors apply before the approximation, the logarithm factors after it.
const float kLog2OfE = fromBits(0x3FB8AA3Bu);
const float kLog2OfTen = fromBits(0x40549A78u);
const float kLnOfTwo = fromBits(0x3F317218u);
const float kLog10OfTwo = fromBits(0x3E9A209Bu);

using In = const std::vector<float>&;
using Out = std::vector<float>;

// Builds one row per module and list setting. The rules capture their factors by value, because
// they are called long after the loop variables here are gone.
std::vector<Routine> routines() {
    std::vector<Routine> all;
    for (int unit = 0; unit < 3; ++unit) {
        const float in = kInputScale[unit];
        const float out = kOutputScale[unit];
        all.push_back({L"VK_AudioCos", {{1, unit}}, {0}, {2}, [in](In v) {
                           return Out{cosTurns(v[0] * in) * 0.1f};
                       }});
        all.push_back({L"VK_AudioSin", {{1, unit}}, {0}, {2}, [in](In v) {
                           return Out{sinTurns(v[0] * in) * 0.1f};
                       }});
        // The angle is scaled once and shared by both outputs. The radius goes in as a sample and
        // comes out as one, so there is no factor 0.1 as in the cosine and sine rows.
        all.push_back({L"VK_AudioP2C", {{2, unit}}, {0, 1}, {3, 4}, [in](In v) {
                           const float t = v[1] * in;
                           return Out{cosTurns(t) * v[0], sinTurns(t) * v[0]};
                       }});
        // Pin 0 is x and pin 1 is y, and atan2Turns takes x first, unlike std::atan2. The unit
        // affects the angle only.
        all.push_back(
            {L"VK_AudioC2P", {{2, unit}}, {0, 1}, {3, 4}, [out](In v) {
                 return Out{std::sqrt(v[0] * v[0] + v[1] * v[1]), atan2Turns(v[0], v[1]) * out};
             }});
        all.push_back({L"VK_AudioAngle", {{2, unit}}, {0, 1}, {3}, [out](In v) {
                           return Out{atan2Turns(v[0], v[1]) * out};
                       }});
    }
    all.push_back({L"VK_AudioRadius", {}, {0, 1}, {2}, [](In v) {
                       return Out{std::sqrt(v[0] * v[0] + v[1] * v[1])};
                   }});
    const float expFactor[] = {1.0f, kLog2OfE, kLog2OfTen};
    const float logFactor[] = {1.0f, kLnOfTwo, kLog10OfTwo};
    for (int base = 0; base < 3; ++base) {
        for (int precise = 0; precise < 2; ++precise) {
            // The factor 10 and the base factor are two float multiplications in this order, and
            // folding them into one constant would round differently. In base 10 a sample of 0.1
            // becomes 1.0, then about 3.32, and 2 to that power times 0.1 is about 1.0.
            const float k = expFactor[base];
            all.push_back({L"VK_AudioExp", {{1, base}, {2, precise}}, {0}, {3}, [=](In v) {
                               const float x = base == 0 ? v[0] * 10.0f : v[0] * 10.0f * k;
                               return Out{(precise ? exp2Poly(x) : exp2Fast(x)) * 0.1f};
                           }});
            const float f = logFactor[base];
            all.push_back({L"VK_AudioLog", {{1, base}, {2, precise}}, {0}, {3}, [=](In v) {
                               const float y = v[0] * 10.0f;
                               // Covers zero of either sign and negative input. A NaN fails the
                               // comparison and goes on into the approximation, so the result
                               // there is whatever that makes of the NaN.
                               if (y <= 0.0f) return Out{-kInf};
                               const float l = precise ? log2Rational(y) : log2Quadratic(y);
                               return Out{base == 0 ? l * 0.1f : l * f * 0.1f};
                           }});
        }
    }
    for (int mode = 0; mode < 3; ++mode) {
        all.push_back({L"VK_AudioPow", {{2, mode}}, {0, 1}, {3}, [mode](In v) {
                           const float a = v[0];
                           const float b = v[1];
                           // Tested before the mode is looked at, so a negative base gives 0
                           // whatever the exponent, even an exponent of 0. A base of -0.0 is not
                           // below zero and goes on.
                           if (a < 0.0f) return Out{0.0f};
                           if (mode == 0) {
                               // Uses a^b = 2^(b * log2(a)). With samples 0.2 and 0.3 that is 2 to
                               // the power 3 * log2(2), so 8 and, as a sample, 0.8.
                               return Out{exp2Fast(log2Quadratic(a * 10.0f) * (b * 10.0f)) * 0.1f};
                           }
                           if (mode == 1) {
                               return Out{exp2Poly(log2Rational(a * 10.0f) * (b * 10.0f)) * 0.1f};
                           }
                           // Only the power itself is computed in double. Both arguments are
                           // scaled in float first, and the result is rounded to float before the
                           // last factor.
                           const double power = std::pow(static_cast<double>(a * 10.0f),
                                                         static_cast<double>(b * 10.0f));
                           return Out{static_cast<float>(power) * 0.1f};
                       }});
    }
    all.push_back({L"VK_AudioSqrt", {}, {0}, {1}, [](In v) {
                       if (v[0] < 0.0f) return Out{0.0f};
                       return Out{std::sqrt(v[0] * 10.0f) * 0.1f};
                   }});
    // Truncation works on volts, not samples: -0.15 becomes -1.5, then -1, then -0.1. Setting 1
    // below uses std::round, which takes halves away from zero, so 0.25 gives 0.3.
    all.push_back({L"VK_AudioRound", {{1, 0}}, {0}, {2}, [](In v) {
                       return Out{std::trunc(v[0] * 10.0f) * 0.1f};
                   }});
    all.push_back({L"VK_AudioRound", {{1, 1}}, {0}, {2}, [](In v) {
                       return Out{std::round(v[0] * 10.0f) * 0.1f};
                   }});
    all.push_back({L"VK_AudioFrac", {}, {0}, {1}, [](In v) {
                       const float y = v[0] * 10.0f;
                       // The fraction keeps the sign of the input, -0.125 giving -0.025. An
                       // infinite input yields infinity minus infinity, hence NaN.
                       return Out{(y - std::trunc(y)) * 0.1f};
                   }});
    all.push_back({L"VK_AudioWrap", {}, {0, 1}, {2}, [](In v) {
                       const float x = v[0];
                       const float r = v[1];
                       if (r <= 0.0f) return Out{0.0f};
                       // No scaling by 10 is needed, as x and r scale alike. For x = -0.35 and r =
                       // 0.1 the floor is -4, which leaves -0.35 + 0.4 = 0.05. Rounding can still
                       // leave a value just below zero, which the next step lifts once by r.
                       float w = x - std::floor(x / r) * r;
                       if (w < 0.0f) w = w + r;
                       return Out{w};
                   }});
    // The limit replaces the input only if the comparison holds. A NaN limit is therefore ignored,
    // while a NaN input passes through. The unused limit is still fed, so that it is shown to have
    // no effect.
    all.push_back({L"VK_AudioClip", {{3, 0}}, {0, 1, 2}, {4}, [](In v) {
                       return Out{v[1] > v[0] ? v[1] : v[0]};
                   }});
    all.push_back({L"VK_AudioClip", {{3, 1}}, {0, 1, 2}, {4}, [](In v) {
                       return Out{v[2] < v[0] ? v[2] : v[0]};
                   }});
    all.push_back({L"VK_AudioClip", {{3, 2}}, {0, 1, 2}, {4}, [](In v) {
                       // The lower limit goes first, so the upper one wins when they cross: 0.3
                       // with limits 0.5 and 0.2 rises to 0.5 and then drops to 0.2.
                       const float floored = v[1] > v[0] ? v[1] : v[0];
                       return Out{v[2] < floored ? v[2] : floored};
                   }});
    all.push_back({L"VK_AudioMax", {{2, 0}}, {0, 1}, {3}, [](In v) {
                       return Out{v[1] > v[0] ? v[1] : v[0]};
                   }});
    all.push_back({L"VK_AudioMax", {{2, 1}}, {0, 1}, {3}, [](In v) {
                       // Selects by magnitude but returns the value with its sign. On equal
                       // magnitudes the second input is taken, so 2 and -2 give -2.
                       return Out{std::fabs(v[0]) > std::fabs(v[1]) ? v[0] : v[1]};
                   }});
    all.push_back({L"VK_AudioMin", {{2, 0}}, {0, 1}, {3}, [](In v) {
                       return Out{v[1] < v[0] ? v[1] : v[0]};
                   }});
    all.push_back({L"VK_AudioMin", {{2, 1}}, {0, 1}, {3}, [](In v) {
                       return Out{std::fabs(v[0]) < std::fabs(v[1]) ? v[0] : v[1]};
                   }});
    all.push_back({L"VK_AudioRngScal", {}, {0, 1, 2, 3, 4}, {5}, [](In v) {
                       // An empty input range would divide by zero, so it yields the output start
                       // instead. In the general case the product is formed before the division,
                       // and that order decides the last bits.
                       if (v[1] == v[2]) return Out{v[3]};
                       return Out{((v[4] - v[3]) * (v[0] - v[1])) / (v[2] - v[1]) + v[3]};
                   }});
    return all;
}

// Compares bits rather than values, so 0.0 and -0.0 count as different. NaN payloads are not
// compared.
bool sameResult(float expected, float actual) {
    if (std::isnan(expected)) return std::isnan(actual);
    return std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual);
}

// Block sizes that leave every remainder of a vector loop and pieces starting mid-vector.
class AudioMathIdentity : public testing::TestWithParam<int32_t> {};

TEST_P(AudioMathIdentity, EveryRoutineMatchesItsScalarRule) {
    const std::vector<float> values = samples();
    const size_t count = values.size();
    // Input k at sample n: the values in a different order per input, so that pairs vary.
    const auto inputAt = [&](size_t k, size_t n) { return values[(n * (2 * k + 1) + k) % count]; };
    for (const Routine& routine : routines()) {
        std::string trace(routine.id, routine.id + std::wcslen(routine.id));
        for (const auto& [pin, value] : routine.lists) {
            trace += " pin" + std::to_string(pin) + "=" + std::to_string(value);
        }
        SCOPED_TRACE(trace);
        Rig r(routine.id, {.blockSize = GetParam()});
        for (size_t k = 0; k < routine.inputs.size(); ++k) {
            std::vector<float> feed(count);
            // The same index formula feeds the module here and the rule below, so both see the
            // same samples. Input 0 takes index n and input 1 takes 3n + 1, modulo the number of
            // values.
            for (size_t n = 0; n < count; ++n) feed[n] = inputAt(k, n);
            r->feedAudio(routine.inputs[k], std::move(feed));
        }
        for (const auto& [pin, value] : routine.lists) r->setInt(0, pin, value);
        // The list value repeated part-way through a block splits it: a piece starts mid-vector.
        if (!routine.lists.empty()) {
            // Sample 1001 is no block start for either block size: it is offset 41 in a block of
            // 64 and offset 15 in a block of 17. The value is unchanged, so one rule holds for the
            // whole run.
            r->setInt(1001, routine.lists[0].first, routine.lists[0].second);
        }
        r.run(static_cast<int64_t>(count));
        int mismatches = 0;
        std::vector<float> in(routine.inputs.size());
        // Stops early so that a broken routine does not flood the log with thousands of failures.
        for (size_t n = 0; n < count && mismatches < 5; ++n) {
            for (size_t k = 0; k < in.size(); ++k) in[k] = inputAt(k, n);
            const std::vector<float> expected = routine.rule(in);
            for (size_t o = 0; o < routine.outputs.size(); ++o) {
                const float actual = r.output(routine.outputs[o]).at(n);
                if (!sameResult(expected[o], actual)) {
                    ++mismatches;
                    // Hexadecimal floats show each bit of the mantissa, so values that differ only
                    // in the last place remain distinguishable.
                    ADD_FAILURE() << "sample " << n << " output " << routine.outputs[o]
                                  << " first input " << std::hexfloat << in[0] << ": expected "
                                  << expected[o] << ", got " << actual;
                }
            }
        }
        EXPECT_TRUE(r.instance().guardsIntact());
    }
}

// 64 divides evenly into vectors of 4, 8 or 16 floats, while 17 leaves one sample over for each of
// these widths.
INSTANTIATE_TEST_SUITE_P(BlockSizes, AudioMathIdentity, testing::Values(64, 17));

}  // namespace
