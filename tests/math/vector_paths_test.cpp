// Every module whose process routines run vector kernels, on the widest path this processor has
// against the baseline path (a second copy of the module file loaded with VK_DSP_BASELINE set):
// the same events and inputs must give the same output bytes, NaN payloads included, and the same
// announcements. Inputs mix edge values, scattered bit patterns and ordinary audio.
//
// With VK_DSP_REFERENCE_MODULE naming another module file (an earlier build, say), the same cases
// compare this build's module file against that one instead.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "math/vector_path.h"
#include "rig/rig.h"

namespace {

using rig::Rig;

// Builds a float from its exact bit pattern, so the cases can name NaNs with chosen payloads,
// infinities and subnormals. Decimal literals cannot spell a NaN payload, and the tests compare
// payload bits in the outputs.
float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

// Edge values, scattered patterns and ordinary values, `count` samples from a seed.
std::vector<float> mixedSamples(size_t count, std::uint32_t seed, float ordinaryScale) {
    // Besides plain values, the table holds both zeros, the smallest subnormal of each sign, the
    // largest subnormal, the largest finite value, both infinities, two quiet NaNs and two NaNs
    // with the quiet bit clear (0x7F800001 and 0x7FA12345).
    const float edges[] = {0.0f,
                           -0.0f,
                           fromBits(1),
                           fromBits(0x80000001u),
                           fromBits(0x007FFFFFu),
                           1e-30f,
                           -1e-30f,
                           0.05f,
                           -0.05f,
                           0.1f,
                           0.5f,
                           838860.8f,
                           -838860.8f,
                           12.7f,
                           -12.6f,
                           1e30f,
                           -1e30f,
                           fromBits(0x7F800000u),
                           fromBits(0xFF800000u),
                           fromBits(0x7FC00000u),
                           fromBits(0xFFC00001u),
                           fromBits(0x7F800001u),
                           fromBits(0x7FA12345u),
                           fromBits(0x7F7FFFFFu)};
    std::vector<float> values;
    // A xorshift generator. The seed must not be zero: zero maps to itself, so each draw would
    // then pick the first edge value. The same seed yields the same samples, which the comparison
    // of two rigs depends on.
    std::uint32_t state = seed;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    while (values.size() < count) {
        // One draw picks the kind of sample: remainder 0 an edge value, 1 a raw bit pattern, 2 or
        // 3 an ordinary value, so about half the samples are ordinary.
        const std::uint32_t r = next();
        switch (r % 4) {
            case 0:
                // The index comes from the bits above the low byte because the case has already
                // fixed the low two bits at zero. Taking r itself modulo the 24 edges would give
                // only multiples of 4, so just 6 of them would ever be used.
                values.push_back(edges[(r >> 8) % std::size(edges)]);
                break;
            case 1:
                values.push_back(fromBits(next()));
                break;
            default:
                // Shifting by 8 leaves 24 bits, which a float holds exactly. Scaling by 2^-23
                // gives 0 up to just under 2, and subtracting 1 gives -1 up to just under 1: a
                // draw of 0x80000000 becomes 0x800000, then 1.0, then 0.
                values.push_back((static_cast<float>(next() >> 8) * 0x1p-23f - 1.0f) *
                                 ordinaryScale);
                break;
        }
    }
    return values;
}

// Ordinary audio only: a sum of two sines and a little noise.
std::vector<float> audio(size_t count, std::uint32_t seed) {
    // The sines add up to at most 0.7 in size and the noise to at most 0.05, so samples stay
    // within about ±0.75. The scalings that callers apply to get pitches, delays and times build
    // on that range. As with the mixed samples, the seed must not be zero.
    std::vector<float> values(count);
    std::uint32_t state = seed;
    for (size_t n = 0; n < count; ++n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto t = static_cast<float>(n);
        values[n] = 0.4f * __builtin_sinf(t * 0.031f) + 0.3f * __builtin_sinf(t * 0.0071f) +
                    (static_cast<float>(state >> 8) * 0x1p-24f - 0.5f) * 0.1f;
    }
    return values;
}

// One module configuration to compare. The setup function is called twice, once for each rig, so
// it must schedule exactly the same things each time and keep no state between calls. It also runs
// after the function that made it has returned, so it must capture by value.
struct Case {
    std::string name;
    std::wstring identifier;
    // The pins whose samples and announcements are compared; a pin left out here is not checked.
    std::vector<int32_t> outputs;
    int64_t length;
    // Schedules the case's events and inputs on a fresh rig.
    std::function<void(Rig&)> setUp;
};

using host::narrow;

// The audio-rate math routines built on the approximations, with each list setting they select.
void addAudioMath(std::vector<Case>& cases) {
    // The lists are pairs of a pin and the integer set on it at time 0. Inputs are pins fed with
    // mixed samples, and outputs are the pins to compare.
    struct Routine {
        const wchar_t* identifier;
        std::vector<std::pair<int32_t, int32_t>> lists;
        std::vector<int32_t> inputs;
        std::vector<int32_t> outputs;
    };
    std::vector<Routine> routines;
    // Each routine is entered once per list value, so that a fault in one setting shows under its
    // own case name.
    for (int32_t unit : {0, 1, 2}) {
        routines.push_back({L"VK_AudioCos", {{1, unit}}, {0}, {2}});
        routines.push_back({L"VK_AudioSin", {{1, unit}}, {0}, {2}});
        routines.push_back({L"VK_AudioP2C", {{2, unit}}, {0, 1}, {3, 4}});
        routines.push_back({L"VK_AudioC2P", {{2, unit}}, {0, 1}, {3, 4}});
        routines.push_back({L"VK_AudioAngle", {{2, unit}}, {0, 1}, {3}});
    }
    for (int32_t base : {0, 1, 2}) {
        for (int32_t precise : {0, 1}) {
            routines.push_back({L"VK_AudioExp", {{1, base}, {2, precise}}, {0}, {3}});
            routines.push_back({L"VK_AudioLog", {{1, base}, {2, precise}}, {0}, {3}});
        }
    }
    for (int32_t mode : {0, 1}) routines.push_back({L"VK_AudioPow", {{2, mode}}, {0, 1}, {3}});
    for (int32_t mode : {0, 1}) routines.push_back({L"VK_AudioRound", {{1, mode}}, {0}, {2}});
    routines.push_back({L"VK_AudioFrac", {}, {0}, {1}});
    routines.push_back({L"VK_AudioWrap", {}, {0, 1}, {2}});
    routines.push_back({L"VK_V2dB_Audio", {}, {0}, {1}});
    routines.push_back({L"VK_dB2V_Audio", {}, {0}, {1}});
    // Serves as both the run length and the number of samples fed, so these inputs last for the
    // whole run.
    constexpr size_t kLength = 6000;
    for (const Routine& routine : routines) {
        std::ostringstream name;
        name << narrow(routine.identifier);
        for (const auto& [pin, value] : routine.lists) name << " pin" << pin << "=" << value;
        cases.push_back(
            {name.str(), routine.identifier, routine.outputs, kLength, [routine](Rig& r) {
                 // The seed starts afresh on each call, so both rigs get identical inputs. It then
                 // changes from pin to pin, so a routine with two inputs does not see the same
                 // sequence on both.
                 std::uint32_t seed = 0x2545F491u;
                 for (int32_t pin : routine.inputs) {
                     r->feedAudio(pin, mixedSamples(kLength, seed, 2.0f));
                     seed = seed * 2654435761u + 1;
                 }
                 for (const auto& [pin, value] : routine.lists) r->setInt(0, pin, value);
                 // A repeated list value cuts a block: a piece starts mid-vector.
                 if (!routine.lists.empty()) {
                     // Sample 1001 falls inside a block at the larger sizes: with blocks of 64 it
                     // is 41 samples into the block that starts at 960. The value equals the one
                     // set at time 0, so the setting itself stays the same.
                     r->setInt(1001, routine.lists[0].first, routine.lists[0].second);
                 }
             }});
    }
}

// A variable that is set but empty counts as not set, so both give null and select the baseline
// comparison.
const char* referenceModulePath() {
    const char* path = std::getenv("VK_DSP_REFERENCE_MODULE");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

// What this build's module file is compared with.
const host::ModuleLibrary& otherModuleFile() {
    if (referenceModulePath() == nullptr) return rig::baselineModuleFile();
    // Loaded on first use and kept until the process ends, so all cases and block sizes share one
    // loaded library and the returned reference stays valid.
    static const std::unique_ptr<host::ModuleLibrary> library =
        host::ModuleLibrary::load(referenceModulePath());
    return *library;
}

// The parameter is the block size that both rigs run with.
class VectorPaths : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        // Without AVX2 this build would run its baseline path on both sides, and the comparison
        // would prove nothing. A reference module is a different file, so comparing against it is
        // still worthwhile on such a processor.
        if (referenceModulePath() == nullptr && !vk::processorHasAvx2()) {
            GTEST_SKIP() << "this processor has only the baseline path";
        }
    }
};

// The pitch shifter over windows, both qualities and pitches up, down, still, beyond the limits
// and not a number, changing at every grain or held.
void addPitchShifter(std::vector<Case>& cases) {
    constexpr int64_t kLength = 20000;
    for (int32_t exponent : {5, 8, 12}) {
        for (bool cubic : {false, true}) {
            // Eight held pitches and one moving pitch for each pairing of exponent and quality
            // make 54 cases.
            for (float pitch : {0.05f, -0.05f, 0.0f, 0.1f, -0.1f, 0.2f, 0.0123f, -0.077f}) {
                std::ostringstream name;
                name << "VK_PitchShifter k=" << exponent << " cubic=" << cubic
                     << " pitch=" << pitch;
                cases.push_back({name.str(), L"VK_PitchShifter", {4}, kLength, [=](Rig& r) {
                                     r->setInt(0, 0, exponent);
                                     r->setBool(0, 1, cubic);
                                     r->holdAudio(3, pitch);
                                     // The input covers the first 15000 samples, so the last 5000
                                     // run after it has ended.
                                     r->feedAudio(2, audio(kLength - 5000, 7));
                                 }});
            }
            std::ostringstream name;
            name << "VK_PitchShifter k=" << exponent << " cubic=" << cubic << " moving pitch";
            cases.push_back({name.str(), L"VK_PitchShifter", {4}, kLength, [=](Rig& r) {
                                 r->setInt(0, 0, exponent);
                                 r->setBool(0, 1, cubic);
                                 std::vector<float> pitch = audio(kLength, 11);
                                 // Brings the audio down to about ±0.19, so the pitch moves
                                 // through both signs and zero.
                                 for (float& p : pitch) p *= 0.25f;
                                 // A single NaN at sample 10000 leaves half the run to show
                                 // whether both paths carry on alike after it.
                                 pitch[kLength / 2] = fromBits(0x7FC00000u);
                                 r->feedAudio(3, pitch);
                                 std::vector<float> in = audio(kLength, 13);
                                 in[777] = fromBits(0x7F800000u);
                                 r->feedAudio(2, in);
                             }});
        }
    }
}

// The short convolver over response lengths around its vector widths and its limit, with a NaN
// tap and with a NaN sample.
void addShortConvolver(std::vector<Case>& cases) {
    constexpr int64_t kLength = 5000;
    for (size_t taps : {1u, 3u, 7u, 8u, 9u, 31u, 64u, 100u, 1023u, 1024u, 1500u}) {
        for (bool withNaN : {false, true}) {
            std::ostringstream name;
            name << "VK_ShortConv taps=" << taps << (withNaN ? " with NaN" : "");
            cases.push_back({name.str(), L"VK_ShortConv", {2}, kLength, [=](Rig& r) {
                                 // The seed is fixed, so both rigs receive the same response.
                                 std::vector<float> response = mixedSamples(taps, 5, 1.0f);
                                 if (!withNaN) response = audio(taps, 5);
                                 std::vector<unsigned char> bytes(taps * 4);
                                 // The response travels as raw bytes, four to a tap. Copying
                                 // memory keeps each bit pattern, NaN payloads included.
                                 std::memcpy(bytes.data(), response.data(), bytes.size());
                                 r->setValue(0, 1, bytes);
                                 // Input ends at sample 3000. The NaN at 1234 comes before the
                                 // response is sent again at 2500, which leaves 500 fed samples to
                                 // convolve after the sums are cleared.
                                 std::vector<float> in = audio(kLength - 2000, 3);
                                 if (withNaN) in[1234] = fromBits(0xFFC0BEEFu);
                                 r->feedAudio(0, in);
                                 // A new response part-way through clears the pending sums.
                                 r->setValue(2500, 1, bytes);
                             }});
        }
    }
}

// The modules with running state, whose loops the compiler is free to arrange per path, over
// ordinary audio and over inputs with NaNs, infinities and subnormals, with the input stopping
// part-way so that the tails and settling run too.
void addRecurrences(std::vector<Case>& cases) {
    constexpr int64_t kLength = 12000;
    constexpr size_t kFed = 6000;
    for (bool nasty : {false, true}) {
        // Holds its flag by value and is itself copied into the setup functions, so it stays valid
        // after this loop moves on.
        const auto input = [nasty](std::uint32_t seed) {
            return nasty ? mixedSamples(kFed, seed, 1.0f) : audio(kFed, seed);
        };
        const std::string kind = nasty ? " edge inputs" : " audio";
        for (float pole : {0.0f, 0.995f, 1.0f, fromBits(0x7FC00123u)}) {
            cases.push_back({"VK_DCBlocker pole " + std::to_string(pole) + kind,
                             L"VK_DCBlocker",
                             {2},
                             kLength,
                             [=](Rig& r) {
                                 r->setFloat(0, 1, pole);
                                 r->feedAudio(0, input(21));
                             }});
        }
        for (int32_t bits : {1, 8, 31, 32}) {
            for (float rate : {0.0f, 12000.0f, 48000.0f, 100000.0f}) {
                cases.push_back({"VK_Crusher bits " + std::to_string(bits) + " rate " +
                                     std::to_string(rate) + kind,
                                 L"VK_Crusher",
                                 {3},
                                 kLength,
                                 [=](Rig& r) {
                                     r->setFloat(0, 1, rate);
                                     r->setInt(0, 2, bits);
                                     r->feedAudio(0, input(22));
                                 }});
            }
        }
        cases.push_back({"VK_Integrator" + kind, L"VK_Integrator", {2}, kLength, [=](Rig& r) {
                             r->feedAudio(0, input(23));
                             std::vector<float> leak = input(24);
                             // Moves ordinary audio to roughly 0.33 to 1.07, so the leak passes
                             // both below and above 1.
                             for (float& k : leak) k = k * 0.5f + 0.7f;
                             r->feedAudio(1, leak);
                         }});
        for (float delay : {0.0f, 2.0f, 2.5f, 37.25f, 5000.0f, fromBits(0x7FC00000u)}) {
            cases.push_back({"VK_FracDelay " + std::to_string(delay) + kind,
                             L"VK_FracDelay",
                             {2},
                             kLength,
                             [=](Rig& r) {
                                 r->setFloat(0, 1, delay);
                                 r->feedAudio(0, input(25));
                             }});
        }
        for (int32_t mode : {0, 1}) {
            cases.push_back({"VK_CombFlt mode " + std::to_string(mode) + kind,
                             L"VK_CombFlt",
                             {4},
                             kLength,
                             [=](Rig& r) {
                                 r->setInt(0, 2, mode);
                                 r->feedAudio(0, input(26));
                                 std::vector<float> delay = audio(kFed, 27);
                                 // The range on this pin depends on the mode: audio becomes about
                                 // -0.15 to 1.35 in mode 1, and about 4.5 to 19.5 in mode 0.
                                 for (float& d : delay)
                                     d = mode == 1 ? d + 0.6f : d * 10.0f + 12.0f;
                                 r->feedAudio(1, delay);
                                 std::vector<float> mix = input(28);
                                 for (float& g : mix) g = g * 0.6f + 0.3f;
                                 r->feedAudio(3, mix);
                             }});
        }
        for (int32_t law : {0, 1}) {
            cases.push_back({"VK_Glider law " + std::to_string(law) + kind,
                             L"VK_Glider",
                             {4},
                             kLength,
                             [=](Rig& r) {
                                 r->setInt(0, 2, law);
                                 r->feedAudio(0, input(29));
                                 std::vector<float> time = audio(kFed, 30);
                                 // Gives times of about -0.0055 to 0.0095, so negative times are
                                 // covered as well.
                                 for (float& t : time) t = t * 0.01f + 0.002f;
                                 if (nasty) time[2000] = fromBits(0x7FC0FEEDu);
                                 r->feedAudio(1, time);
                                 r->feedAudio(3, audio(kFed, 31));
                             }});
            cases.push_back({"VK_Glider2 law " + std::to_string(law) + kind,
                             L"VK_Glider2",
                             {5},
                             kLength,
                             [=](Rig& r) {
                                 r->setInt(0, 3, law);
                                 r->feedAudio(0, input(32));
                                 std::vector<float> rise = audio(kFed, 33);
                                 for (float& t : rise) t = t * 0.01f + 0.003f;
                                 r->feedAudio(1, rise);
                                 std::vector<float> fall = audio(kFed, 34);
                                 // With no offset, the fall time swings evenly around zero, to
                                 // about ±0.0075, unlike the rise time, which leans positive.
                                 for (float& t : fall) t = t * 0.01f;
                                 if (nasty) fall[3000] = fromBits(0xFFC0FEEDu);
                                 r->feedAudio(2, fall);
                                 r->feedAudio(4, audio(kFed, 35));
                             }});
        }
    }
}

// The list is rebuilt for each block size. That costs little, because a case holds only its
// settings and a function; the samples are generated when that function runs.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    addAudioMath(cases);
    addPitchShifter(cases);
    addShortConvolver(cases);
    addRecurrences(cases);
    return cases;
}

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares memory rather than floats: with == a NaN would differ from an identical NaN, and
    // 0.0 would match -0.0. The size check comes first so that memcmp never reads past the shorter
    // vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_P(VectorPaths, WidestAndBaselineGiveTheSameBytes) {
    for (const Case& c : allCases()) {
        SCOPED_TRACE(c.name);
        // The two rigs differ only in the module file, so a difference in output comes from the
        // module code and not from the schedule or block size.
        Rig wide(rig::moduleFile(), c.identifier, {.blockSize = GetParam()});
        Rig baseline(otherModuleFile(), c.identifier, {.blockSize = GetParam()});
        c.setUp(wide);
        c.setUp(baseline);
        wide.run(c.length);
        baseline.run(c.length);
        for (int32_t pin : c.outputs) {
            const std::vector<float>& w = wide.output(pin);
            const std::vector<float>& b = baseline.output(pin);
            // This must stop the test rather than just record a failure, since the search below
            // uses one index for both vectors.
            ASSERT_EQ(w.size(), b.size());
            if (!sameBytes(w, b)) {
                size_t first = 0;
                // The search needs no bound: the sizes are equal and the bytes are known to
                // differ, so some sample has different bits. It compares bits because a float
                // comparison would stop at the first NaN even where both sides agree.
                while (std::bit_cast<std::uint32_t>(w[first]) ==
                       std::bit_cast<std::uint32_t>(b[first])) {
                    ++first;
                }
                // Records the failure and goes on, so the remaining pins and cases are still
                // compared in the same run.
                ADD_FAILURE() << "output " << pin << " differs first at sample " << first
                              << ": widest 0x" << std::hex << std::bit_cast<std::uint32_t>(w[first])
                              << ", baseline 0x" << std::bit_cast<std::uint32_t>(b[first]);
            }
            EXPECT_EQ(wide.announcements(pin), baseline.announcements(pin));
        }
    }
}

// A whole block, a block that leaves a tail loop, and single samples.
INSTANTIATE_TEST_SUITE_P(BlockSizes, VectorPaths, testing::Values(64, 17, 1));

}  // namespace
