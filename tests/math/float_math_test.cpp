// The float control-rate math family through the real module file: each rule bit for bit, and
// what each output sends and when.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "math/approximations.h"
#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

using rig::kInf;
using rig::kNaN;
// Adding this value to itself overflows to infinity, which the addition case expects instead of a
// result held at the largest float.
constexpr float kFloatMax = std::numeric_limits<float>::max();
// From here upwards neighbouring floats are at least 1 apart, so each one is a whole number. Taken
// as an angle in turns it is a whole number of turns, which must give cosine 1 and sine 0.
constexpr float kTwoTo23 = 8388608.0f;
constexpr float kTwoTo24 = 16777216.0f;

// Inputs in pin order: the float inputs, then the list value when the module has a list pin.
struct Case {
    // Needs at least floatInputs entries, since checkCase indexes it by pin number without
    // checking the size.
    std::vector<float> inputs;
    // Ignored when the family has no list pin. Values beyond the small ones still select a rule:
    // for the maximum and minimum anything but 0 compares magnitudes, and for the clip 0 applies
    // only the low limit, 1 only the high limit, and others such as 7 or -1 apply both.
    int32_t list;
    std::vector<float> expected;  // one per output; a NaN entry accepts any NaN
};

// The pin numbers follow from this layout: float inputs from 0, then the list pin if there is one,
// then the outputs. The clip has three float inputs, so its list is pin 3 and its output pin 4. A
// wrong floatInputs or hasList would make checkCase write to and read from the wrong pins.
struct Family {
    const wchar_t* identifier;
    int32_t floatInputs;
    bool hasList;
    std::vector<Case> cases;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Without
// it a failing test would show the raw bytes of the struct.
void PrintTo(const Family& family, std::ostream* os) { *os << host::narrow(family.identifier); }

// Text for the trace of a failing case. The list value is printed for families without a list pin
// too, where it has no effect.
std::string describe(const Case& c) {
    std::ostringstream text;
    text << "inputs";
    for (float v : c.inputs) text << ' ' << v;
    text << " list " << c.list;
    return text.str();
}

// The run start sends each output's initial 0 at sample 0; the handler for the same group then
// sends a result only when it differs from that 0. A repeated identical group at sample 40 sends
// nothing more, except a NaN, which counts as changed on every call.
void checkCase(const Family& family, const Case& c) {
    SCOPED_TRACE(describe(c));
    Rig r(family.identifier, {.blockSize = 32});
    // Without a list pin this number equals firstOutput, so it may be used only under the hasList
    // check below.
    const int32_t listPin = family.floatInputs;
    const int32_t firstOutput = family.floatInputs + (family.hasList ? 1 : 0);
    // With blocks of 32 the repeated group at 40 falls into the second block, so the check also
    // covers the stored output value surviving from one block to the next.
    for (int64_t time : {0, 40}) {
        for (int32_t pin = 0; pin < family.floatInputs; ++pin)
            r->setFloat(time, pin, c.inputs[pin]);
        if (family.hasList) r->setInt(time, listPin, c.list);
    }
    r.run(64);
    for (size_t k = 0; k < c.expected.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "output " << k);
        const float expected = c.expected[k];
        const auto sent = r.floatValues(firstOutput + static_cast<int32_t>(k));
        // Stops here if nothing was sent, because the next lines read the first entry.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].first, 0);
        EXPECT_EQ(bitsOf(sent[0].second), 0u);
        // Collects the times of everything after the initial 0, so that a missing send, an extra
        // one and one at the wrong sample all show up in a single comparison at the end.
        std::vector<int64_t> times;
        for (size_t i = 1; i < sent.size(); ++i) {
            times.push_back(sent[i].first);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(sent[i].second)) << sent[i].second;
            } else {
                EXPECT_EQ(bitsOf(sent[i].second), bitsOf(expected))
                    << "sent " << sent[i].second << ", expected " << expected;
            }
        }
        std::vector<int64_t> expectedTimes;
        if (std::isnan(expected)) {
            expectedTimes = {0, 40};
        } else if (expected != 0.0f) {
            // An expected zero of either sign compares equal to the initial 0 and leaves the list
            // of times empty. Such a case proves that nothing was sent but cannot tell 0 from -0;
            // the tests that first store a non-zero value do that.
            expectedTimes = {0};
        }
        EXPECT_EQ(times, expectedTimes);
    }
}

class FloatRules : public ::testing::TestWithParam<Family> {};

// checkCase builds a new rig for each case, so no stored output value carries over from one case
// to the next and their order does not matter.
TEST_P(FloatRules, EveryCaseGivesItsBitsAndSendsOnlyChanges) {
    for (const Case& c : GetParam().cases) checkCase(GetParam(), c);
}

// Drops the three characters of the VK_ prefix, so VK_FloatAbs is listed as FloatAbs. GoogleTest
// needs these names to be unique and limited to characters valid in a test name. Copying wide
// characters one by one into a narrow string works because the identifiers are plain ASCII.
std::string familyName(const ::testing::TestParamInfo<Family>& info) {
    const std::wstring id = info.param.identifier;
    return std::string(id.begin() + 3, id.end());
}

const float kRadiansToTurns = 0.15915494f;

// Several rows fix which input wins when a comparison fails. With list 0 the maximum and minimum
// keep the first input unless the second beats it, so NaN and 1 give NaN but 1 and NaN give 1. By
// magnitude the second input is kept instead, so -3 and 3 give 3. Wrapping -7 into a range of 3
// gives -7 + 9 = 2, while -1e-10 in a range of 1 rounds up to 1 itself. Range scaling with equal
// input limits returns the low output limit, even for a NaN input.
INSTANTIATE_TEST_SUITE_P(
    Families, FloatRules,
    ::testing::Values(
        Family{L"VK_FloatAbs",
               1,
               false,
               {{{-3.0f}, 0, {3.0f}},
                {{2.5f}, 0, {2.5f}},
                {{-0.0f}, 0, {0.0f}},
                {{-kInf}, 0, {kInf}},
                {{kNaN}, 0, {kNaN}}}},
        Family{
            L"VK_FloatInvert",
            1,
            false,
            // -0 from 0 equals the initial 0 and is not sent.
            {{{0.0f}, 0, {0.0f}}, {{3.0f}, 0, {-3.0f}}, {{-kInf}, 0, {kInf}}, {{kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatAdd",
               2,
               false,
               {{{1.0f, 2.0f}, 0, {3.0f}},
                {{-3.0f, 3.0f}, 0, {0.0f}},
                {{1.0f, 1e-8f}, 0, {1.0f}},
                {{kFloatMax, kFloatMax}, 0, {kInf}},
                {{kInf, -kInf}, 0, {kNaN}}}},
        Family{L"VK_FloatSub",
               2,
               false,
               {{{5.0f, 3.0f}, 0, {2.0f}},
                {{3.0f, 5.0f}, 0, {-2.0f}},
                {{1.0f, 1.0f}, 0, {0.0f}},
                {{kInf, kInf}, 0, {kNaN}}}},
        Family{L"VK_FloatMul",
               2,
               false,
               {{{3.0f, -4.0f}, 0, {-12.0f}},
                {{-0.0f, 5.0f}, 0, {0.0f}},
                {{1e30f, 1e30f}, 0, {kInf}},
                {{0.0f, kInf}, 0, {kNaN}}}},
        Family{L"VK_FloatDiv",
               2,
               false,
               {{{7.0f, 2.0f}, 0, {3.5f}},
                {{1.0f, 3.0f}, 0, {1.0f / 3.0f}},
                {{1.0f, 0.0f}, 0, {kInf}},
                {{1.0f, -0.0f}, 0, {-kInf}},
                {{-1.0f, 0.0f}, 0, {-kInf}},
                {{0.0f, 0.0f}, 0, {kNaN}},
                {{kInf, kInf}, 0, {kNaN}}}},
        Family{L"VK_FloatMax",
               2,
               true,
               {{{1.0f, 2.0f}, 0, {2.0f}},
                {{2.0f, 1.0f}, 0, {2.0f}},
                {{kNaN, 1.0f}, 0, {kNaN}},
                {{1.0f, kNaN}, 0, {1.0f}},
                {{-5.0f, 2.0f}, 1, {-5.0f}},
                {{-5.0f, 2.0f}, 2, {-5.0f}},
                {{-5.0f, 2.0f}, -1, {-5.0f}},
                {{-3.0f, 3.0f}, 1, {3.0f}},
                {{3.0f, -3.0f}, 1, {-3.0f}},
                {{kNaN, 1.0f}, 1, {1.0f}},
                {{1.0f, kNaN}, 1, {kNaN}}}},
        Family{L"VK_FloatMin",
               2,
               true,
               {{{1.0f, 2.0f}, 0, {1.0f}},
                {{2.0f, 1.0f}, 0, {1.0f}},
                {{kNaN, 1.0f}, 0, {kNaN}},
                {{1.0f, kNaN}, 0, {1.0f}},
                {{-5.0f, 2.0f}, 1, {2.0f}},
                {{-5.0f, 2.0f}, 7, {2.0f}},
                {{-5.0f, 2.0f}, -3, {2.0f}},
                {{3.0f, -3.0f}, 1, {-3.0f}},
                {{-3.0f, 3.0f}, 1, {3.0f}},
                {{kNaN, 1.0f}, 1, {1.0f}},
                {{1.0f, kNaN}, 1, {kNaN}}}},
        Family{L"VK_FloatClip",
               3,
               true,
               {// Both limits, lo > hi: lo whatever x is.
                {{0.0f, 10.0f, 5.0f}, 7, {10.0f}},
                {{100.0f, 10.0f, 5.0f}, 2, {10.0f}},
                {{-100.0f, 10.0f, 5.0f}, -1, {10.0f}},
                {{3.0f, 1.0f, 5.0f}, 2, {3.0f}},
                {{7.0f, 1.0f, 5.0f}, 2, {5.0f}},
                {{-1.0f, 1.0f, 5.0f}, 2, {1.0f}},
                {{kNaN, 1.0f, 5.0f}, 2, {kNaN}},
                // High limit only ignores lo; low limit only ignores hi.
                {{7.0f, 10.0f, 5.0f}, 1, {5.0f}},
                {{3.0f, 10.0f, 5.0f}, 1, {3.0f}},
                {{7.0f, 10.0f, 5.0f}, 0, {10.0f}},
                {{12.0f, 10.0f, 5.0f}, 0, {12.0f}},
                {{3.0f, kNaN, 5.0f}, 0, {3.0f}}}},
        Family{L"VK_FloatFrac",
               1,
               false,
               {{{-1.25f}, 0, {-0.25f}},
                {{2.75f}, 0, {0.75f}},
                {{kTwoTo24}, 0, {0.0f}},
                {{kInf}, 0, {kNaN}},
                {{kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatRound",
               1,
               true,
               {{{-2.7f}, 0, {-2.0f}},
                {{2.5f}, 0, {2.0f}},
                {{kInf}, 0, {kInf}},
                {{2.5f}, 1, {3.0f}},
                {{-2.5f}, 1, {-3.0f}},
                {{2.4999f}, 1, {2.0f}},
                {{2.5f}, 5, {3.0f}},
                {{-2.5f}, -1, {-3.0f}},
                {{kNaN}, 1, {kNaN}}}},
        Family{L"VK_FloatWrap",
               2,
               false,
               {{{7.0f, 3.0f}, 0, {1.0f}},
                {{-7.0f, 3.0f}, 0, {2.0f}},
                {{2.5f, 1.0f}, 0, {0.5f}},
                {{-1.0f, 4.0f}, 0, {3.0f}},
                // Reaches the range itself only through rounding.
                {{-1e-10f, 1.0f}, 0, {1.0f}},
                {{5.0f, 0.0f}, 0, {0.0f}},
                {{5.0f, -5.0f}, 0, {0.0f}},
                {{5.0f, kNaN}, 0, {kNaN}},
                {{kNaN, 3.0f}, 0, {kNaN}},
                {{kInf, 3.0f}, 0, {kNaN}}}},
        Family{L"VK_FloatSqrt",
               1,
               false,
               {{{4.0f}, 0, {2.0f}},
                {{2.0f}, 0, {1.4142135f}},
                {{-4.0f}, 0, {0.0f}},
                {{-0.0f}, 0, {0.0f}},
                {{kInf}, 0, {kInf}},
                {{kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatPow",
               2,
               false,
               {{{-2.0f, 2.0f}, 0, {0.0f}},
                {{0.0f, 0.0f}, 0, {1.0f}},
                {{0.0f, -1.0f}, 0, {kInf}},
                // -0 is not negative: the odd negative power keeps its sign.
                {{-0.0f, -1.0f}, 0, {-kInf}},
                {{2.0f, 0.5f}, 0, {1.4142135f}},
                {{2.0f, 10.0f}, 0, {1024.0f}},
                {{2.0f, 200.0f}, 0, {kInf}},
                {{10.0f, -50.0f}, 0, {0.0f}},
                {{kNaN, 0.0f}, 0, {1.0f}},
                {{2.0f, kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatExp",
               1,
               true,
               {{{1.0f}, 0, {2.0f}},
                {{-200.0f}, 0, {0.0f}},
                {{-127.0f}, 0, {0.0f}},
                {{200.0f}, 0, {kInf}},
                {{1.0f}, 1, {2.7182817f}},
                {{1.0f}, 7, {10.0f}},
                {{1.0f}, -1, {10.0f}},
                {{2.0f}, 2, {vk::exp2Poly(2.0f * 3.321928f)}},
                {{kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatLog",
               1,
               true,
               {{{0.0f}, 0, {-kInf}},
                {{-0.0f}, 1, {-kInf}},
                {{-1.0f}, 2, {-kInf}},
                {{2.7182817f}, 1, {1.0f}},
                {{100.0f}, 2, {2.0f}},
                {{100.0f}, -4, {2.0f}},
                {{1.0f}, 0, {8.344650268554688e-07f}},
                {{2.0f}, 0, {1.0000008344650269f}},
                {{kInf}, 0, {128.0f}},
                // A NaN is not caught: the logarithm of its bit pattern, a finite number.
                {{kNaN}, 0, {vk::log2Rational(kNaN)}}}},
        Family{L"VK_FloatCos",
               1,
               true,
               {{{0.0f}, 1, {1.0f}},
                {{180.0f}, 1, {-1.0f}},
                // Degrees are divided by 360, not multiplied by its reciprocal.
                {{65.0f}, 1, {vk::cosTurns(65.0f / 360.0f)}},
                {{1.0f}, 0, {vk::cosTurns(1.0f * kRadiansToTurns)}},
                {{0.5f}, 2, {-1.0f}},
                {{0.5f}, -1, {-1.0f}},
                // A quarter turn gives -0, equal to the initial 0.
                {{0.25f}, 5, {0.0f}},
                {{kTwoTo23 + 2.0f}, 2, {1.0f}},
                {{kInf}, 2, {kNaN}},
                {{kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatSin",
               1,
               true,
               {{{30.0f}, 1, {0.5f}},
                {{65.0f}, 1, {vk::sinTurns(65.0f / 360.0f)}},
                {{1.5707964f}, 0, {1.0f}},
                {{0.25f}, 2, {1.0f}},
                {{0.75f}, -1, {-1.0f}},
                {{kTwoTo23}, 2, {0.0f}},
                {{-kInf}, 1, {kNaN}}}},
        Family{L"VK_FloatP2C",
               2,
               true,
               {{{2.0f, 0.0f}, 1, {2.0f, 0.0f}},
                {{2.0f, 90.0f}, 1, {0.0f, 2.0f}},
                {{1.0f, 0.5f}, 2, {-1.0f, 0.0f}},
                {{3.0f, -0.25f}, 9, {0.0f, -3.0f}},
                {{2.0f, 1.0f},
                 0,
                 {vk::cosTurns(1.0f * kRadiansToTurns) * 2.0f,
                  vk::sinTurns(1.0f * kRadiansToTurns) * 2.0f}},
                {{3.0f, kTwoTo23}, 2, {3.0f, 0.0f}},
                {{kNaN, 0.0f}, 2, {kNaN, kNaN}},
                {{1.0f, kNaN}, 2, {kNaN, kNaN}}}},
        Family{L"VK_FloatC2P",
               2,
               true,
               {{{3.0f, 4.0f}, 2, {5.0f, vk::atan2Turns(3.0f, 4.0f)}},
                {{0.0f, 1.0f}, 0, {1.0f, 1.5707964f}},
                {{-1.0f, 0.0f}, 1, {1.0f, 180.0f}},
                {{1.0f, -1e-30f}, 1, {1.0f, 360.0f}},
                {{0.0f, -1.0f}, 7, {1.0f, 0.75f}},
                {{0.0f, 0.0f}, 1, {0.0f, 0.0f}},
                // No scaling: the squares overflow or underflow.
                {{1e20f, 0.0f}, 0, {kInf, 0.0f}},
                {{1e-25f, 1e-25f}, 1, {0.0f, 45.0f}},
                {{kNaN, 1.0f}, 0, {kNaN, kNaN}}}},
        Family{L"VK_FloatAngle",
               2,
               true,
               {{{0.0f, 1.0f}, 0, {1.5707964f}},
                {{-1.0f, 0.0f}, 1, {180.0f}},
                {{1.0f, -1e-30f}, 1, {360.0f}},
                {{0.0f, -1.0f}, 2, {0.75f}},
                {{-1.0f, 0.0f}, -1, {0.5f}},
                {{0.0f, 0.0f}, 0, {0.0f}},
                {{0.0f, 0.0f}, 1, {0.0f}},
                {{0.0f, 0.0f}, 2, {0.0f}},
                {{1.0f, kNaN}, 1, {kNaN}}}},
        Family{L"VK_FloatRadius",
               2,
               false,
               {{{3.0f, 4.0f}, 0, {5.0f}},
                {{-3.0f, -4.0f}, 0, {5.0f}},
                {{1e20f, 0.0f}, 0, {kInf}},
                {{1e-25f, 1e-25f}, 0, {0.0f}},
                {{kInf, kNaN}, 0, {kNaN}}}},
        Family{L"VK_FloatRngScal",
               5,
               false,
               {{{5.0f, 0.0f, 10.0f, 0.0f, 1.0f}, 0, {0.5f}},
                {{20.0f, 0.0f, 10.0f, 0.0f, 1.0f}, 0, {2.0f}},
                {{-5.0f, 0.0f, 10.0f, 0.0f, 1.0f}, 0, {-0.5f}},
                {{5.0f, 10.0f, 0.0f, 0.0f, 1.0f}, 0, {0.5f}},
                // The product is rounded before the division.
                {{1.0f, 0.0f, 3.0f, 0.0f, 10.0f}, 0, {10.0f / 3.0f}},
                {{7.0f, 3.0f, 3.0f, 4.0f, 9.0f}, 0, {4.0f}},
                {{kNaN, 3.0f, 3.0f, 4.0f, 9.0f}, 0, {4.0f}},
                {{5.0f, kNaN, 10.0f, 0.0f, 1.0f}, 0, {kNaN}}}}),
    familyName);

// If both forms gave the same bits at 65 degrees, the cosine and sine cases there would pass with
// either one and prove nothing about the division.
TEST(FloatMath, UnitConversionsDifferFromTheirReciprocalForms) {
    // Guards the cases above: degrees divided by 360 and multiplied by 1/360 part in these bits.
    EXPECT_NE(bitsOf(vk::cosTurns(65.0f / 360.0f)), bitsOf(vk::cosTurns(65.0f * (1.0f / 360.0f))));
    EXPECT_NE(bitsOf(vk::sinTurns(65.0f / 360.0f)), bitsOf(vk::sinTurns(65.0f * (1.0f / 360.0f))));
    // Does the same for the range scaling case 1, 0, 3, 0, 10, whose expected value is 1 * 10 / 3
    // and not 10 times a rounded third.
    EXPECT_NE(bitsOf(10.0f / 3.0f), bitsOf(10.0f * (1.0f / 3.0f)));
}

using Sent = std::vector<std::pair<int64_t, uint32_t>>;

// Uses bits in place of floats so that comparing two lists tells -0 from 0. The first entry is the
// initial 0 sent at sample 0, which is why the expected lists in these tests start with {0, 0}.
Sent sentBits(const Rig& r, int32_t pin) {
    Sent result;
    for (const auto& [time, value] : r.floatValues(pin)) result.emplace_back(time, bitsOf(value));
    return result;
}

// Pins set at the same sample form one group with one result. At 45 the inputs go from 1 and 2 to
// 2 and 1; recomputing after the first of them would send a stray 4. At 70 the sum 2 - 2 = 0 is
// sent, since the stored value is 3 by then.
TEST(FloatMath, EqualResultsAreNotSentAgainAndChangesGoAtTheirEventSample) {
    Rig r(L"VK_FloatAdd", {.blockSize = 32});
    r->setFloat(10, 0, 1.0f);
    r->setFloat(10, 1, 2.0f);
    r->setFloat(20, 0, 1.0f);  // same inputs
    r->setFloat(45, 0, 2.0f);  // a change that keeps the sum
    r->setFloat(45, 1, 1.0f);
    r->setFloat(70, 1, -2.0f);
    r.run(96);
    const Sent expected = {{0, 0}, {10, bitsOf(3.0f)}, {70, 0}};
    EXPECT_EQ(sentBits(r, 2), expected);
}

TEST(FloatMath, NaNIsSentAgainOnEveryEventGroupWhileItLasts) {
    Rig r(L"VK_FloatDiv", {.blockSize = 32});
    // The defaults 0 / 0 already give NaN in the first group.
    r->setFloat(40, 0, 0.0f);
    // The divisor already has this value, yet NaN goes out again: NaN is unequal even to itself,
    // so each event group sees a change.
    r->setFloat(80, 1, 0.0f);
    r->setFloat(100, 1, 2.0f);
    r->setFloat(120, 0, 1.0f);
    r->setFloat(120, 1, -0.0f);
    r.run(128);
    const auto sent = r.floatValues(2);
    // Six entries are the initial 0, NaN at 0, 40 and 80, then 0 / 2 = 0 at 100 and 1 / -0 =
    // -infinity at 120. The size has to be right before the fixed indices below are read.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], std::make_pair(int64_t{0}, 0.0f));
    for (size_t i = 1; i <= 3; ++i) {
        // The shift by one skips the initial 0, which has no place in the list of NaN times.
        EXPECT_EQ(sent[i].first, std::vector<int64_t>({0, 40, 80})[i - 1]);
        EXPECT_TRUE(std::isnan(sent[i].second));
    }
    // NaN to 0 is a change.
    EXPECT_EQ(sent[4].first, 100);
    EXPECT_EQ(bitsOf(sent[4].second), 0u);
    EXPECT_EQ(sent[5].first, 120);
    EXPECT_EQ(bitsOf(sent[5].second), bitsOf(-kInf));
}

// Change is judged by float comparison, where 0 and -0 are equal, while the value sent keeps its
// sign. With the list pin left alone -0.5 is cut to -0, which differs from the stored 5 and goes
// out as 0x80000000. The +0 at sample 30 then equals what is stored and is not sent.
TEST(FloatMath, MinusZeroIsSentOnlyAfterANonZeroValue) {
    Rig r(L"VK_FloatRound", {.blockSize = 32});
    r->setFloat(10, 0, 5.0f);
    r->setFloat(20, 0, -0.5f);
    r->setFloat(30, 0, 0.0f);  // +0 equals the stored -0
    r.run(64);
    const Sent expected = {{0, 0}, {10, bitsOf(5.0f)}, {20, 0x80000000u}};
    EXPECT_EQ(sentBits(r, 2), expected);
}

// Equal values are told apart only by the sign of a zero, once a non-zero value is stored.
TEST(FloatMath, ValueTiesGiveAForMaximumAndMinimum) {
    for (const wchar_t* id : {L"VK_FloatMax", L"VK_FloatMin"}) {
        Rig r(id, {.blockSize = 32});
        // The 5 has to be stored first. Straight after the initial 0 a result of -0 would count as
        // unchanged, and the sign that shows which input was taken would never be sent.
        r->setFloat(10, 0, 5.0f);
        r->setFloat(10, 1, 5.0f);
        r->setFloat(20, 0, -0.0f);
        r->setFloat(20, 1, 0.0f);
        r.run(32);
        const Sent expected = {{0, 0}, {10, bitsOf(5.0f)}, {20, 0x80000000u}};
        // The identifiers have 11 characters each, so this range covers the whole name in the
        // failure message.
        EXPECT_EQ(sentBits(r, 3), expected) << std::string(id, id + 11);
    }
}

// The point x 0, y 1 lies a quarter turn round. Only the list pin changes after sample 5, and the
// same angle is sent again in each unit: 1.5707964 radians for the default 0, 90 degrees for 1 and
// 0.25 turns for 2.
TEST(FloatMath, ListChangeAloneRecomputes) {
    Rig r(L"VK_FloatAngle", {.blockSize = 32});
    r->setFloat(5, 1, 1.0f);
    r->setInt(40, 2, 1);
    r->setInt(50, 2, 2);
    r.run(64);
    const Sent expected = {
        {0, 0}, {5, bitsOf(1.5707964f)}, {40, bitsOf(90.0f)}, {50, bitsOf(0.25f)}};
    EXPECT_EQ(sentBits(r, 3), expected);
}

// Value deliveries of the given pins in the order the host received them.
std::vector<std::pair<int64_t, int32_t>> valueOrder(Rig& r) {
    // The lists per pin cannot show which of two outputs was sent first at the same sample, so
    // this reads the combined record and leaves out deliveries that are not values.
    std::vector<std::pair<int64_t, int32_t>> order;
    for (const host::Delivery& d : r.instance().deliveries()) {
        if (d.kind == host::Delivery::Kind::value) order.emplace_back(d.time, d.pinId);
    }
    return order;
}

// Pin 3 is the radius and pin 4 the angle. Swapping 3 and 4 at sample 40 keeps the radius at 5 and
// moves only the angle, so pin 3 must stay silent there. At samples 0 and 10 both are sent, the
// radius first.
TEST(FloatMath, CartesianToPolarSendsRadiusThenAngleEachOnlyWhenChanged) {
    Rig r(L"VK_FloatC2P", {.blockSize = 32});
    r->setInt(0, 2, 2);  // turns
    r->setFloat(10, 0, 3.0f);
    r->setFloat(10, 1, 4.0f);
    r->setFloat(40, 0, 4.0f);
    r->setFloat(40, 1, 3.0f);
    r.run(64);
    const std::vector<std::pair<int64_t, int32_t>> expected = {
        {0, 3}, {0, 4}, {10, 3}, {10, 4}, {40, 4}};
    EXPECT_EQ(valueOrder(r), expected);
    EXPECT_EQ(sentBits(r, 3).back(), std::make_pair(int64_t{10}, bitsOf(5.0f)));
    // The arguments follow the order of the pins, so the 4 from pin 0 comes first.
    EXPECT_EQ(sentBits(r, 4).back(), std::make_pair(int64_t{40}, bitsOf(vk::atan2Turns(4, 3))));
}

// The steps change the outputs in different combinations. Going from 0.125 to -0.125 turns leaves
// the cosine at the same bits and flips the sine, so only y is sent at 40. At 50 both change, with
// x sent before y.
TEST(FloatMath, PolarToCartesianSendsXThenYEachOnlyWhenChanged) {
    Rig r(L"VK_FloatP2C", {.blockSize = 32});
    r->setInt(0, 2, 2);  // turns
    r->setFloat(10, 0, 2.0f);
    r->setFloat(10, 1, 0.125f);
    r->setFloat(40, 1, -0.125f);  // x stays, y flips
    r->setFloat(50, 1, 0.25f);    // x becomes -0, equal to 0 but not to the stored value
    r.run(64);
    const std::vector<std::pair<int64_t, int32_t>> expected = {{0, 3},  {0, 4},  {10, 3}, {10, 4},
                                                               {40, 4}, {50, 3}, {50, 4}};
    EXPECT_EQ(valueOrder(r), expected);
    const float side = vk::cosTurns(0.125f) * 2.0f;
    // The cosine of a quarter turn is -0 here and doubling keeps the sign. It is sent because the
    // stored x is the non-zero side value, unlike the quarter turn in the case table, which meets
    // the initial 0.
    EXPECT_EQ(sentBits(r, 3), Sent({{0, 0}, {10, bitsOf(side)}, {50, 0x80000000u}}));
    EXPECT_EQ(sentBits(r, 4), Sent({{0, 0},
                                    {10, bitsOf(vk::sinTurns(0.125f) * 2.0f)},
                                    {40, bitsOf(vk::sinTurns(-0.125f) * 2.0f)},
                                    {50, bitsOf(2.0f)}}));
}

// Each sleep comes at the end of a block that held events: the start in the first block, 40 in the
// block from 32 and 100 in the block from 96. The module wakes at 40 although 3 * 0 = 0 sends
// nothing, and the stored 3 then gives 6 at 100.
TEST(FloatMath, SleepsBetweenEventGroups) {
    Rig r(L"VK_FloatMul", {.blockSize = 32});
    r->setFloat(40, 0, 3.0f);
    r->setFloat(100, 1, 2.0f);
    r.run(160);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({32, 64, 128}));
    EXPECT_EQ(sentBits(r, 2), Sent({{0, 0}, {100, bitsOf(6.0f)}}));
}

TEST(FloatMath, RegistersItsIdentifiersTogetherInOrder) {
    const std::vector<std::wstring> expected = {
        L"VK_FloatAbs",  L"VK_FloatAdd",    L"VK_FloatCos",  L"VK_FloatSin",    L"VK_FloatDiv",
        L"VK_FloatExp",  L"VK_FloatRound",  L"VK_FloatFrac", L"VK_FloatInvert", L"VK_FloatRngScal",
        L"VK_FloatLog",  L"VK_FloatMax",    L"VK_FloatMin",  L"VK_FloatMul",    L"VK_FloatPow",
        L"VK_FloatSqrt", L"VK_FloatSub",    L"VK_FloatWrap", L"VK_FloatClip",   L"VK_FloatC2P",
        L"VK_FloatP2C",  L"VK_FloatRadius", L"VK_FloatAngle"};
    std::vector<std::wstring> all;
    for (const auto& id : rig::moduleFile().identifiers()) {
        all.push_back(id.name);
        // Identifiers of other modules in the same file are collected for the order check but
        // skipped here, so only this family is held to a single part of kind 0.
        if (std::find(expected.begin(), expected.end(), id.name) != expected.end()) {
            EXPECT_EQ(id.partKinds, std::vector<int32_t>({0}))
                << std::string(id.name.begin(), id.name.end());
        }
    }
    // Finds where the family starts and compares the 23 names from there on. Other modules may
    // come before or after them, but a name placed in between, a missing one or a changed order
    // makes the comparison fail.
    const auto first = std::find(all.begin(), all.end(), expected.front());
    ASSERT_NE(first, all.end());
    // Makes sure enough names follow before the range is built, as first + expected.size() would
    // otherwise run past the end of the vector.
    ASSERT_GE(all.end() - first, static_cast<ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::vector<std::wstring>(first, first + expected.size()), expected);
}

}  // namespace
