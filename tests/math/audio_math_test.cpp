// The audio-rate math family through the real module file: results bit for bit where the value is
// known exactly, accuracy against the standard library elsewhere, routine selection by the list
// pins, idling before the first list value, streaming announcements and sleep.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "math/approximations.h"
#include "rig/approximation_reference.h"
#include "rig/rig.h"
#include "sdk/events.h"

namespace {

using rig::Rig;

using rig::kInf;
using rig::kNaN;

using host::narrow;

using rig::expectSameBits;

// The pins of one module, by role.
struct Family {
    const wchar_t* id;
    // The order matters: evaluate hands out its constants in it, and the streaming tests use the
    // first and last entries as the inputs that change.
    std::vector<int32_t> audioInputs;
    // For the exponential and the logarithm the base comes first and the precision second.
    std::vector<int32_t> lists;
    std::vector<int32_t> outputs;
    // Announces the output with the inputs' state on every call, streaming included.
    bool followsInput = false;
};

// In registration order.
const std::vector<Family> kFamily = {
    {L"VK_AudioCos", {0}, {1}, {2}},        {L"VK_AudioSin", {0}, {1}, {2}},
    {L"VK_AudioExp", {0}, {1, 2}, {3}},     {L"VK_AudioRound", {0}, {1}, {2}},
    {L"VK_AudioFrac", {0}, {}, {1}, true},  {L"VK_AudioRngScal", {0, 1, 2, 3, 4}, {}, {5}},
    {L"VK_AudioLog", {0}, {1, 2}, {3}},     {L"VK_AudioMax", {0, 1}, {2}, {3}},
    {L"VK_AudioMin", {0, 1}, {2}, {3}},     {L"VK_AudioPow", {0, 1}, {2}, {3}},
    {L"VK_AudioSqrt", {0}, {}, {1}, true},  {L"VK_AudioWrap", {0, 1}, {}, {2}, true},
    {L"VK_AudioClip", {0, 1, 2}, {3}, {4}}, {L"VK_AudioP2C", {0, 1}, {2}, {3, 4}},
    {L"VK_AudioC2P", {0, 1}, {2}, {3, 4}},  {L"VK_AudioRadius", {0, 1}, {}, {2}},
    {L"VK_AudioAngle", {0, 1}, {2}, {3}},
};

// Throws on an id that is not in the table, so a mistyped id in a test stops that test instead of
// passing unnoticed.
const Family& family(const std::wstring& id) {
    for (const Family& f : kFamily) {
        if (id == f.id) return f;
    }
    throw std::invalid_argument("not in the family: " + narrow(id));
}

using Lists = std::vector<std::pair<int32_t, int32_t>>;  // (pin, value) at sample 0

// Runs the module with its audio inputs streaming the given constants (one per input, in pin
// order) and returns the first samples of one output.
std::vector<float> evaluate(const std::wstring& id, const Lists& lists,
                            const std::vector<float>& inputs, int32_t outputIndex) {
    const Family& f = family(id);
    Rig r(id);
    for (size_t k = 0; k < f.audioInputs.size(); ++k) {
        // A row with too few inputs throws at this lookup. Surplus inputs would be ignored.
        r->feedAudio(f.audioInputs[k], std::vector<float>(3, inputs.at(k)));
    }
    for (const auto& [pin, value] : lists) r->setInt(0, pin, value);
    // One sample more than was fed, so the run also crosses the point where the inputs stop
    // streaming.
    r.run(4);
    EXPECT_TRUE(r.instance().guardsIntact());
    // The result is a copy, as the rig is destroyed on return.
    return r.output(f.outputs.at(static_cast<size_t>(outputIndex)));
}

// One expectation: a module, its list settings, one constant per audio input in pin order, and the
// constant expected on one output.
struct Row {
    const wchar_t* id;
    Lists lists;
    std::vector<float> inputs;
    float expected;
    // 0: bit for bit; otherwise the largest accepted absolute difference.
    float tolerance = 0.0f;
    // An index into the module's output pins, not a pin number: 1 means pin 4 for the two-output
    // modules.
    int32_t outputIndex = 0;
};

// Evaluates each row on a fresh rig, so no state passes from one row to the next, and holds each
// returned sample against the expected value. The trace spells out the whole row, because a
// failure inside the shared loop would not tell which row it came from.
void checkRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::ostringstream trace;
        trace << narrow(row.id);
        for (const auto& [pin, value] : row.lists) trace << " pin" << pin << "=" << value;
        trace << " inputs";
        for (float v : row.inputs) trace << " " << v;
        trace << " output " << row.outputIndex;
        SCOPED_TRACE(trace.str());
        for (float actual : evaluate(row.id, row.lists, row.inputs, row.outputIndex)) {
            // Rows that expect NaN must keep a tolerance of 0, because EXPECT_NEAR fails whenever
            // an operand is NaN.
            if (row.tolerance == 0.0f) {
                expectSameBits(row.expected, actual);
            } else {
                EXPECT_NEAR(actual, row.expected, row.tolerance);
            }
        }
    }
}

TEST(AudioMathRegistration, RegistersTheFamilyTogetherInItsOrder) {
    std::vector<std::wstring> names;
    for (const auto& identifier : rig::moduleFile().identifiers()) names.push_back(identifier.name);
    auto first = std::find(names.begin(), names.end(), std::wstring(L"VK_AudioCos"));
    ASSERT_NE(first, names.end());
    // Needed before the loop below, which indexes onwards from the first name and would run past
    // the end if the family were cut short.
    ASSERT_GE(names.end() - first, static_cast<std::ptrdiff_t>(kFamily.size()));
    for (size_t k = 0; k < kFamily.size(); ++k) EXPECT_EQ(narrow(first[k]), narrow(kFamily[k].id));
    for (const Family& f : kFamily) {
        // Each module is expected to have an audio part and no GUI part.
        EXPECT_TRUE(rig::moduleFile().hasPart(f.id, mp::kPartAudio)) << narrow(f.id);
        EXPECT_FALSE(rig::moduleFile().hasPart(f.id, mp::kPartGui)) << narrow(f.id);
    }
}

// Inputs are volts divided by 10: 9.0 means 90 degrees and 0.025 a quarter turn. Settings such as
// 5, -1 and 7 are not in the list and must act like 2, turns. A quarter turn in radians has no
// exact float, so those rows carry a tolerance, while many of the rows in turns are checked bit
// for bit. An infinite angle has no sine and must give NaN.
TEST(AudioTrig, CosAndSinByUnit) {
    const float quarterTurnRadians = 0.15707963f;  // pi/2 as volts
    checkRows({
        {L"VK_AudioCos", {{1, 0}}, {quarterTurnRadians}, 0.0f, 1e-7f},
        {L"VK_AudioCos", {{1, 1}}, {9.0f}, 0.0f, 1e-7f},
        {L"VK_AudioCos", {{1, 2}}, {0.025f}, 0.0f, 1e-7f},
        {L"VK_AudioCos", {{1, 5}}, {0.025f}, 0.0f, 1e-7f},
        {L"VK_AudioCos", {{1, -1}}, {0.025f}, 0.0f, 1e-7f},
        {L"VK_AudioCos", {{1, 2}}, {0.0f}, 0.1f},
        {L"VK_AudioCos", {{1, 2}}, {0.05f}, -0.1f},
        {L"VK_AudioCos", {{1, 1}}, {18.0f}, -0.1f, 1e-7f},
        {L"VK_AudioCos", {{1, 2}}, {kNaN}, kNaN},
        {L"VK_AudioSin", {{1, 2}}, {0.025f}, 0.1f},
        {L"VK_AudioSin", {{1, 7}}, {-0.025f}, -0.1f},
        {L"VK_AudioSin", {{1, 0}}, {0.0f}, 0.0f},
        {L"VK_AudioSin", {{1, 1}}, {0.0f}, 0.0f},
        {L"VK_AudioSin", {{1, 2}}, {0.0f}, 0.0f},
        {L"VK_AudioSin", {{1, 0}}, {quarterTurnRadians}, 0.1f, 1e-7f},
        {L"VK_AudioSin", {{1, 1}}, {-9.0f}, -0.1f, 1e-7f},
        {L"VK_AudioSin", {{1, 2}}, {kInf}, kNaN},
    });
}

// The first input is the radius and the second the angle. With radius 0.3 and 18.0, which is 180
// degrees, the cosine is -1 and x is -0.3. The negative radius in the last rows flips the
// direction, so a quarter turn ends at y = -1.
TEST(AudioTrig, PolarToCartesianScalesByTheRadius) {
    checkRows({
        {L"VK_AudioP2C", {{2, 2}}, {0.5f, 0.025f}, 0.0f, 1e-7f, 0},
        {L"VK_AudioP2C", {{2, 2}}, {0.5f, 0.025f}, 0.5f, 0.0f, 1},
        {L"VK_AudioP2C", {{2, 2}}, {0.5f, 0.0f}, 0.5f, 0.0f, 0},
        {L"VK_AudioP2C", {{2, 2}}, {0.5f, 0.0f}, 0.0f, 0.0f, 1},
        {L"VK_AudioP2C", {{2, 1}}, {0.3f, 18.0f}, -0.3f, 1e-7f, 0},
        {L"VK_AudioP2C", {{2, 1}}, {0.3f, 18.0f}, 0.0f, 1e-7f, 1},
        {L"VK_AudioP2C", {{2, 0}}, {-1.0f, 0.15707963f}, 0.0f, 1e-6f, 0},
        {L"VK_AudioP2C", {{2, 0}}, {-1.0f, 0.15707963f}, -1.0f, 1e-6f, 1},
    });
}

TEST(AudioTrig, CartesianToPolarRadiusAndAngle) {
    const float fullTurnRadians = std::bit_cast<float>(0x3F20D97Cu);  // 0.62831855: 2pi as volts
    // Angles run from 0 up to a full turn, so the point (0, -0.1) lies at three quarters, 0.075 in
    // turns. The origin must give +0.0 even when both inputs are -0.0. Squaring 1e20 overflows
    // float, which is why that radius is infinite even with y = 0. A NaN in x or in y must reach
    // the radius as well as the angle.
    checkRows({
        {L"VK_AudioC2P", {{2, 0}}, {0.0f, 0.0f}, 0.0f, 0.0f, 0},
        {L"VK_AudioC2P", {{2, 0}}, {0.0f, 0.0f}, 0.0f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 0}}, {-0.0f, -0.0f}, 0.0f, 0.0f, 1},
        // Just below the positive x axis: just below (or at) a full turn, never negative.
        {L"VK_AudioC2P", {{2, 0}}, {0.1f, -1e-8f}, fullTurnRadians, 1e-6f, 1},
        {L"VK_AudioC2P", {{2, 2}}, {0.1f, 0.0f}, 0.0f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 2}}, {0.0f, 0.1f}, 0.025f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 2}}, {-0.1f, 0.0f}, 0.05f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 2}}, {0.0f, -0.1f}, 0.075f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 1}}, {0.0f, 1.0f}, 9.0f, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 9}}, {0.3f, 0.4f}, 0.5f, 1e-7f, 0},
        {L"VK_AudioC2P", {{2, 0}}, {kNaN, 0.1f}, kNaN, 0.0f, 0},
        {L"VK_AudioC2P", {{2, 0}}, {kNaN, 0.1f}, kNaN, 0.0f, 1},
        {L"VK_AudioC2P", {{2, 0}}, {0.1f, kNaN}, kNaN, 0.0f, 0},
        {L"VK_AudioC2P", {{2, 0}}, {0.1f, kNaN}, kNaN, 0.0f, 1},
        {L"VK_AudioAngle", {{2, 0}}, {0.0f, 0.0f}, 0.0f},
        {L"VK_AudioAngle", {{2, 0}}, {0.0f, 0.1f}, fullTurnRadians * 0.25f},
        {L"VK_AudioAngle", {{2, 2}}, {-0.1f, 0.0f}, 0.05f},
        {L"VK_AudioAngle", {{2, -3}}, {0.0f, -0.1f}, 0.075f},
        {L"VK_AudioAngle", {{2, 1}}, {-1.0f, -1.0f}, 225.0f * 0.1f, 2e-5f},
        {L"VK_AudioAngle", {{2, 0}}, {kNaN, 0.0f}, kNaN},
        {L"VK_AudioRadius", {}, {0.3f, 0.4f}, 0.5f, 1e-7f},
        {L"VK_AudioRadius", {}, {-0.3f, -0.4f}, 0.5f, 1e-7f},
        {L"VK_AudioRadius", {}, {0.0f, -0.0f}, 0.0f},
        {L"VK_AudioRadius", {}, {1e20f, 1e20f}, kInf},
        {L"VK_AudioRadius", {}, {1e20f, 0.0f}, kInf},
        {L"VK_AudioRadius", {}, {kNaN, 0.0f}, kNaN},
    });
}

TEST(AudioTrig, AngleJustBelowThePositiveAxisIsNeverNegative) {
    for (const wchar_t* id : {L"VK_AudioC2P", L"VK_AudioAngle"}) {
        for (float y : {-1e-8f, -1e-6f, -1e-3f}) {
            // The angle is the second output of the polar module, after the radius, but the sole
            // output of the other one.
            const int32_t angleOutput = std::wstring(id) == L"VK_AudioC2P" ? 1 : 0;
            for (float angle : evaluate(id, {{2, 0}}, {0.1f, y}, angleOutput)) {
                // The largest step, y = -1e-3 at x = 0.1, is about 0.01 radians short of a full
                // turn, so the sample is near 0.627 and still above the bound. The upper bound is
                // inclusive because the tiniest y may round to the full turn itself.
                EXPECT_GT(angle, 0.6f) << narrow(id) << " y " << y;
                EXPECT_LE(angle, std::bit_cast<float>(0x3F20D97Cu)) << narrow(id) << " y " << y;
            }
        }
    }
}

TEST(AudioExpLog, PrintedValues) {
    // The two exponential forms part ways at the bottom: -13.0 means 2^-130, which is 0 in the
    // accurate form and a small positive floor in the fast one. At the top 12.9 means 2^129,
    // beyond the float range, and both give infinity. In the logarithm rows a sample of 0.8 is 8
    // V, whose base 2 logarithm is 3, hence 0.3.
    checkRows({
        // Base 2, accurate.
        {L"VK_AudioExp", {{1, 0}, {2, 1}}, {0.1f}, 0.2f},
        {L"VK_AudioExp", {{1, 0}, {2, 1}}, {-13.0f}, 0.0f},
        {L"VK_AudioExp", {{1, 0}, {2, 1}}, {12.9f}, kInf},
        {L"VK_AudioExp", {{1, 0}, {2, 1}}, {kNaN}, kNaN},
        // Base 2, fast: its lower limit value times 0.1.
        {L"VK_AudioExp", {{1, 0}, {2, 0}}, {0.1f}, 0.2f},
        {L"VK_AudioExp", {{1, 0}, {2, 0}}, {-13.0f}, std::bit_cast<float>(0x000CCCDEu)},
        {L"VK_AudioExp", {{1, 0}, {2, 0}}, {12.9f}, kInf},
        // Log base 10: 10 V gives 1 V; nothing at or below 0 V.
        {L"VK_AudioLog", {{1, 2}, {2, 1}}, {1.0f}, 0.1f, 1e-8f},
        {L"VK_AudioLog", {{1, 2}, {2, 1}}, {0.0f}, -kInf},
        {L"VK_AudioLog", {{1, 2}, {2, 1}}, {-0.0f}, -kInf},
        {L"VK_AudioLog", {{1, 2}, {2, 1}}, {-0.5f}, -kInf},
        {L"VK_AudioLog", {{1, 2}, {2, 0}}, {0.0f}, -kInf},
        {L"VK_AudioLog", {{1, 2}, {2, 0}}, {-0.5f}, -kInf},
        {L"VK_AudioLog", {{1, 0}, {2, 0}}, {-kInf}, -kInf},
        // The rational form's value at 1 is not 0.
        {L"VK_AudioLog", {{1, 0}, {2, 1}}, {0.1f}, 8.344650268554688e-07f * 0.1f},
        // The quadratic form is exact at powers of two.
        {L"VK_AudioLog", {{1, 0}, {2, 0}}, {0.1f}, 0.0f},
        {L"VK_AudioLog", {{1, 0}, {2, 0}}, {0.8f}, 0.3f},
        // NaN is not caught and reaches the logarithm, which reads its bits.
        {L"VK_AudioLog", {{1, 0}, {2, 1}}, {kNaN}, vk::log2Rational(kNaN) * 0.1f},
    });
}

// An unknown list value selects the last choice of each list.
TEST(AudioExpLog, UnknownListValuesSelectTheLastChoice) {
    // Covers values just past the list, below it and far away. Each list is tried on its own while
    // the other holds a known value, so the fallback of one can't hide that of the other.
    for (int32_t unknown : {7, -1, 1000}) {
        SCOPED_TRACE(unknown);
        const std::vector<float> base10Poly =
            evaluate(L"VK_AudioExp", {{1, 2}, {2, 1}}, {0.0371f}, 0);
        // Exact equality is meant here: the same routine must run, not merely a close one.
        EXPECT_EQ(evaluate(L"VK_AudioExp", {{1, unknown}, {2, 1}}, {0.0371f}, 0), base10Poly);
        EXPECT_EQ(evaluate(L"VK_AudioExp", {{1, 2}, {2, unknown}}, {0.0371f}, 0), base10Poly);
        const std::vector<float> log10Rational =
            evaluate(L"VK_AudioLog", {{1, 2}, {2, 1}}, {0.371f}, 0);
        EXPECT_EQ(evaluate(L"VK_AudioLog", {{1, unknown}, {2, 1}}, {0.371f}, 0), log10Rational);
        EXPECT_EQ(evaluate(L"VK_AudioLog", {{1, 2}, {2, unknown}}, {0.371f}, 0), log10Rational);
    }
}

// Every (base, precision) pair against the standard library over a range of volts.
struct Accuracy {
    // One routine with its exact function, the input range to sweep and the error it may have.
    const wchar_t* id;
    Lists lists;
    std::function<double(double)> exact;  // on volts: x in, result out (both as samples)
    double low;
    double high;
    // The two tolerances add up. Exponentials use the relative one, as their results span many
    // powers of two. Logarithms use the absolute one, as their result passes through 0 at a sample
    // of 0.1, where a relative bound would allow no error at all.
    double relativeTolerance;
    double absoluteTolerance;
};

TEST(AudioExpLog, EveryRoutineFollowsItsFunction) {
    // Both helpers work on samples: 10 * x gives volts and the final 0.1 goes back. The returned
    // lambda copies the base, which would otherwise dangle once the helper returns.
    const auto expOf = [](double base) {
        return [base](double x) { return std::pow(base, 10.0 * x) * 0.1; };
    };
    const auto logOf = [](double base) {
        return [base](double x) { return std::log(10.0 * x) / std::log(base) * 0.1; };
    };
    const double e = std::numbers::e;
    // The ranges keep the results well inside float: 1.2 in base 2 is 2^12, 0.8 in base e is e^8
    // and 0.3 in base 10 is 10^3. The logarithms start above 0, where they are finite.
    const std::vector<Accuracy> cases = {
        {L"VK_AudioExp", {{1, 0}, {2, 1}}, expOf(2.0), -1.2, 1.2, 1e-6, 0.0},
        {L"VK_AudioExp", {{1, 1}, {2, 1}}, expOf(e), -0.8, 0.8, 2e-6, 0.0},
        {L"VK_AudioExp", {{1, 2}, {2, 1}}, expOf(10.0), -0.3, 0.3, 3e-6, 0.0},
        {L"VK_AudioExp", {{1, 0}, {2, 0}}, expOf(2.0), -1.2, 1.2, 1.2e-4, 0.0},
        {L"VK_AudioExp", {{1, 1}, {2, 0}}, expOf(e), -0.8, 0.8, 1.2e-4, 0.0},
        {L"VK_AudioExp", {{1, 2}, {2, 0}}, expOf(10.0), -0.3, 0.3, 1.2e-4, 0.0},
        {L"VK_AudioLog", {{1, 0}, {2, 1}}, logOf(2.0), 1e-3, 10.0, 0.0, 4e-7},
        {L"VK_AudioLog", {{1, 1}, {2, 1}}, logOf(e), 1e-3, 10.0, 0.0, 3e-7},
        {L"VK_AudioLog", {{1, 2}, {2, 1}}, logOf(10.0), 1e-3, 10.0, 0.0, 1.5e-7},
        {L"VK_AudioLog", {{1, 0}, {2, 0}}, logOf(2.0), 1e-3, 10.0, 0.0, 1e-3},
        {L"VK_AudioLog", {{1, 1}, {2, 0}}, logOf(e), 1e-3, 10.0, 0.0, 7e-4},
        {L"VK_AudioLog", {{1, 2}, {2, 0}}, logOf(10.0), 1e-3, 10.0, 0.0, 3.1e-4},
    };
    constexpr int kPoints = 1000;
    for (const Accuracy& c : cases) {
        SCOPED_TRACE(narrow(c.id) + " base " + std::to_string(c.lists[0].second) + " precision " +
                     std::to_string(c.lists[1].second));
        std::vector<float> x(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            // Both ends of the range are hit, as i runs from 0 to 999 and is divided by 999. The
            // product with the double range comes first, so this is no integer division.
            x[static_cast<size_t>(i)] =
                static_cast<float>(c.low + (c.high - c.low) * i / (kPoints - 1));
        }
        Rig r(c.id);
        // The inputs are passed without a move because the comparison below reads them again.
        r->feedAudio(0, x);
        for (const auto& [pin, value] : c.lists) r->setInt(0, pin, value);
        r.run(kPoints);
        // Pin 3 is the output of the exponential and of the logarithm alike.
        const std::vector<float>& out = r.output(3);
        double worst = 0.0;
        for (int i = 0; i < kPoints; ++i) {
            // The exact function gets the rounded float that the module saw, not the ideal grid
            // point, so rounding of the input does not count as an error of the routine.
            const double exact = c.exact(x[static_cast<size_t>(i)]);
            const double error = std::fabs(out[static_cast<size_t>(i)] - exact);
            const double allowed = c.relativeTolerance * std::fabs(exact) + c.absoluteTolerance;
            // Keeps the largest error as a fraction of what is allowed, so 1.0 is exactly at the
            // limit. In these cases the allowance is above 0, so the division is defined.
            worst = std::max(worst, error / allowed);
        }
        EXPECT_LE(worst, 1.0);
    }
}

// The scalings are separate float steps in a fixed order: 10x first, then the base factor; the
// logarithm times its base factor, then 0.1. Any other order changes some bits. The expected
// values take the approximations from the frozen reference copy, not from the module's header.
TEST(AudioExpLog, BitsFollowTheOrderOfTheSteps) {
    const float log2OfE = std::bit_cast<float>(0x3FB8AA3Bu);
    const float log2OfTen = std::bit_cast<float>(0x40549A78u);
    const float lnOfTwo = std::bit_cast<float>(0x3F317218u);
    const float log10OfTwo = std::bit_cast<float>(0x3E9A209Bu);
    // The expected computation is written out step by step for each setting, so that the order of
    // the roundings can be read from it.
    struct Case {
        const wchar_t* id;
        Lists lists;
        std::function<float(float)> steps;
    };
    // Base 2 is left out, since it has no base factor whose place could matter. Multiplication
    // groups from the left, so x * 10.0f * log2OfE rounds after the 10 and again after the factor.
    // The lambdas capture the constants by reference, which holds because both live until the end
    // of the test.
    const std::vector<Case> cases = {
        {.id = L"VK_AudioExp",
         .lists = {{1, 1}, {2, 1}},
         .steps = [&](float x) { return reference::exp2Poly(x * 10.0f * log2OfE) * 0.1f; }},
        {.id = L"VK_AudioExp",
         .lists = {{1, 2}, {2, 1}},
         .steps = [&](float x) { return reference::exp2Poly(x * 10.0f * log2OfTen) * 0.1f; }},
        {.id = L"VK_AudioExp",
         .lists = {{1, 1}, {2, 0}},
         .steps = [&](float x) { return reference::exp2Fast(x * 10.0f * log2OfE) * 0.1f; }},
        {.id = L"VK_AudioExp",
         .lists = {{1, 2}, {2, 0}},
         .steps = [&](float x) { return reference::exp2Fast(x * 10.0f * log2OfTen) * 0.1f; }},
        {.id = L"VK_AudioLog",
         .lists = {{1, 1}, {2, 1}},
         .steps = [&](float x) { return reference::log2Rational(x * 10.0f) * lnOfTwo * 0.1f; }},
        {.id = L"VK_AudioLog",
         .lists = {{1, 2}, {2, 1}},
         .steps = [&](float x) { return reference::log2Rational(x * 10.0f) * log10OfTwo * 0.1f; }},
        {.id = L"VK_AudioLog",
         .lists = {{1, 1}, {2, 0}},
         .steps = [&](float x) { return reference::log2Quadratic(x * 10.0f) * lnOfTwo * 0.1f; }},
        {.id = L"VK_AudioLog",
         .lists = {{1, 2}, {2, 0}},
         .steps = [&](float x) { return reference::log2Quadratic(x * 10.0f) * log10OfTwo * 0.1f; }},
    };
    constexpr int kPoints = 500;
    std::vector<float> x(kPoints);
    // The inputs run from 0.0123 to about 3.66. They stay positive, so the logarithms are finite,
    // and in base 10 the largest exponent is about 36.6 * 3.32 = 121.6, still below the 128 at
    // which a float overflows.
    for (int i = 0; i < kPoints; ++i)
        x[static_cast<size_t>(i)] = 0.0123f + 0.00731f * static_cast<float>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.id) + " base " + std::to_string(c.lists[0].second) + " precision " +
                     std::to_string(c.lists[1].second));
        Rig r(c.id);
        r->feedAudio(0, x);
        for (const auto& [pin, value] : c.lists) r->setInt(0, pin, value);
        r.run(kPoints);
        int mismatches = 0;
        for (int i = 0; i < kPoints; ++i) {
            const float expected = c.steps(x[static_cast<size_t>(i)]);
            // Counts differing samples instead of failing on each, which gives one message per
            // setting with the extent of the difference.
            if (rig::bitsOf(expected) != rig::bitsOf(r.output(3)[static_cast<size_t>(i)]))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(AudioPow, EveryMode) {
    // In the fast mode 0 to a positive power is not 0: the exponent falls to the lower limit of
    // the fast exponential, and this is that limit as a sample.
    const float fastZero = 1.1755177525066417e-38f * 0.1f;
    // The last two are unknown settings and must behave like 2, the mode computed in double.
    for (int32_t mode : {0, 1, 2, 7, -1}) {
        SCOPED_TRACE(mode);
        // The row with this tolerance is 2 V to the 3 V, so 8 V or 0.8. The bound widens with the
        // coarseness of the approximations, the fast mode needing by far the widest.
        const float tolerance = mode == 0 ? 0.03f : mode == 1 ? 5e-6f : 1e-6f;
        // A negative base gives 0 even to the power 0, while a base of 0 to the power 0 gives 1 V.
        // A base of 0 to a negative power gives infinity. The approximations must reproduce these
        // edge results too.
        checkRows({
            {L"VK_AudioPow", {{2, mode}}, {-0.1f, 0.3f}, 0.0f},
            {L"VK_AudioPow", {{2, mode}}, {-1e-30f, 0.0f}, 0.0f},
            {L"VK_AudioPow", {{2, mode}}, {0.2f, 0.3f}, 0.8f, tolerance},
            {L"VK_AudioPow", {{2, mode}}, {0.0f, 0.1f}, mode == 0 ? fastZero : 0.0f},
            {L"VK_AudioPow", {{2, mode}}, {0.0f, 0.0f}, 0.1f},
            {L"VK_AudioPow", {{2, mode}}, {0.0f, -0.5f}, kInf},
        });
        // 10 V to the 10 V: never negative or NaN.
        for (float v : evaluate(L"VK_AudioPow", {{2, mode}}, {1.0f, 1.0f}, 0)) {
            // The true result is 1e10 V, a sample of 1e9. The approximate modes only have to stay
            // a number and reach a tenth of that, whereas the double mode must hit it bit for bit.
            EXPECT_FALSE(std::isnan(v));
            EXPECT_GT(v, 1e8f);
            if (mode != 0 && mode != 1) expectSameBits(1e9f, v);
        }
    }
}

TEST(AudioPow, DoubleModeRoundsTheDoublePowerOnce) {
    // 3 V to the 0.7 V in double, rounded to float, then one float multiplication by 0.1.
    const float a = 0.3f;
    const float b = 0.07f;
    // The arguments are multiplied by 10 in float before they are widened, as the module is
    // expected to do. Widening first would feed slightly different numbers into the power and
    // could change the last bit.
    const float expected = static_cast<float>(std::pow(static_cast<double>(a * 10.0f),
                                                       static_cast<double>(b * 10.0f))) *
                           0.1f;
    checkRows({{L"VK_AudioPow", {{2, 2}}, {a, b}, expected}});
}

TEST(AudioSqrt, Values) {
    // Negative input yields 0, but -0.0 is not below zero and keeps its sign through the square
    // root. A sample of 0.4 is 4 V, whose root of 2 V is the sample 0.2.
    checkRows({
        {L"VK_AudioSqrt", {}, {-0.1f}, 0.0f},
        {L"VK_AudioSqrt", {}, {-kInf}, 0.0f},
        {L"VK_AudioSqrt", {}, {-0.0f}, -0.0f},
        {L"VK_AudioSqrt", {}, {0.4f}, 0.2f},
        {L"VK_AudioSqrt", {}, {0.9f}, 0.3f, 1e-8f},
        {L"VK_AudioSqrt", {}, {kInf}, kInf},
        {L"VK_AudioSqrt", {}, {kNaN}, kNaN},
    });
}

TEST(AudioShaping, RoundAndFrac) {
    // Setting 0 truncates, and 1 as well as the unknown settings round halves away from zero: 0.25
    // is 2.5 V and gives 0.2 or 0.3. Small negative inputs must come out as -0.0, which the
    // comparison of bits tells from 0.0. The fraction of an infinity is undefined and must be NaN.
    checkRows({
        {L"VK_AudioRound", {{1, 0}}, {-0.15f}, -0.1f},
        {L"VK_AudioRound", {{1, 0}}, {0.25f}, 0.2f},
        {L"VK_AudioRound", {{1, 0}}, {-0.05f}, -0.0f},
        {L"VK_AudioRound", {{1, 0}}, {kInf}, kInf},
        {L"VK_AudioRound", {{1, 1}}, {0.25f}, 0.3f},
        {L"VK_AudioRound", {{1, 1}}, {-0.25f}, -0.3f},
        {L"VK_AudioRound", {{1, 1}}, {0.14f}, 0.1f},
        {L"VK_AudioRound", {{1, 1}}, {-0.04f}, -0.0f},
        {L"VK_AudioRound", {{1, 7}}, {0.25f}, 0.3f},
        {L"VK_AudioRound", {{1, -1}}, {-0.25f}, -0.3f},
        {L"VK_AudioRound", {{1, 1}}, {kNaN}, kNaN},
        {L"VK_AudioFrac", {}, {0.125f}, 0.025f},
        {L"VK_AudioFrac", {}, {-0.125f}, -0.025f},
        {L"VK_AudioFrac", {}, {0.3f}, 0.0f, 1e-8f},
        {L"VK_AudioFrac", {}, {kNaN}, kNaN},
        {L"VK_AudioFrac", {}, {kInf}, kNaN},
        {L"VK_AudioFrac", {}, {-kInf}, kNaN},
    });
}

TEST(AudioShaping, Wrap) {
    // The width is checked before anything else, so a width of 0 or below gives 0 even for a NaN
    // input. A NaN width fails that check and passes into the result. For 0.25 and 0.1 the floor
    // is 2, leaving 0.25 - 0.2 = 0.05.
    checkRows({
        {L"VK_AudioWrap", {}, {0.25f, 0.1f}, 0.05f, 1e-8f},
        {L"VK_AudioWrap", {}, {-0.05f, 0.1f}, 0.05f},
        {L"VK_AudioWrap", {}, {0.05f, 0.1f}, 0.05f},
        {L"VK_AudioWrap", {}, {-0.35f, 0.1f}, 0.05f, 2e-8f},
        // One correction only: a tiny negative x wraps to r itself by rounding.
        {L"VK_AudioWrap", {}, {-1e-10f, 0.1f}, 0.1f},
        {L"VK_AudioWrap", {}, {0.25f, 0.0f}, 0.0f},
        {L"VK_AudioWrap", {}, {0.25f, -0.0f}, 0.0f},
        {L"VK_AudioWrap", {}, {0.25f, -0.1f}, 0.0f},
        {L"VK_AudioWrap", {}, {kNaN, -0.1f}, 0.0f},
        {L"VK_AudioWrap", {}, {0.25f, kNaN}, kNaN},
        {L"VK_AudioWrap", {}, {kNaN, 0.1f}, kNaN},
    });
}

TEST(AudioSelection, Clip) {
    // The inputs are x, lower limit and upper limit. Setting 0 applies the lower limit alone, 1
    // the upper alone, and 2 or an unknown setting both. In the fourth row x = 0.1 stays below the
    // lower limit 0.5 because setting 1 ignores it.
    std::vector<Row> rows = {
        {L"VK_AudioClip", {{3, 0}}, {0.1f, 0.2f, 0.0f}, 0.2f},
        {L"VK_AudioClip", {{3, 0}}, {0.3f, 0.2f, 0.0f}, 0.3f},
        {L"VK_AudioClip", {{3, 1}}, {0.3f, 0.0f, 0.2f}, 0.2f},
        {L"VK_AudioClip", {{3, 1}}, {0.1f, 0.5f, 0.2f}, 0.1f},
        {L"VK_AudioClip", {{3, 2}}, {2.0f, 0.0f, 1.0f}, 1.0f},
        {L"VK_AudioClip", {{3, 2}}, {-1.0f, 0.0f, 1.0f}, 0.0f},
        {L"VK_AudioClip", {{3, 2}}, {0.5f, 0.0f, 1.0f}, 0.5f},
        {L"VK_AudioClip", {{3, 7}}, {2.0f, 0.0f, 1.0f}, 1.0f},
        {L"VK_AudioClip", {{3, -1}}, {-1.0f, 0.0f, 1.0f}, 0.0f},
    };
    // Crossed limits: the upper one wins.
    for (float x : {-1.0f, 0.3f, 1.0f})
        rows.push_back({L"VK_AudioClip", {{3, 2}}, {x, 0.5f, 0.2f}, 0.2f});
    // A NaN fails both comparisons, so neither limit can replace it in any of the three modes.
    for (int32_t mode : {0, 1, 2})
        rows.push_back({L"VK_AudioClip", {{3, mode}}, {kNaN, 0.0f, 1.0f}, kNaN});
    checkRows(rows);
}

TEST(AudioSelection, MaxAndMin) {
    // The outcome depends on the order of the inputs. In the plain mode the second input must win
    // its comparison to be taken, so a NaN there is dropped, a NaN in the first stays, and on a
    // tie of zeros the first is kept. By magnitude it is the reverse: the first input has to win,
    // so a NaN there gives way to the second, and ties go to the second.
    checkRows({
        {L"VK_AudioMax", {{2, 0}}, {1.0f, 2.0f}, 2.0f},
        {L"VK_AudioMax", {{2, 0}}, {2.0f, 1.0f}, 2.0f},
        {L"VK_AudioMax", {{2, 0}}, {kNaN, 1.0f}, kNaN},
        {L"VK_AudioMax", {{2, 0}}, {1.0f, kNaN}, 1.0f},
        {L"VK_AudioMax", {{2, 0}}, {-0.0f, 0.0f}, -0.0f},
        {L"VK_AudioMax", {{2, 1}}, {-3.0f, 2.0f}, -3.0f},
        {L"VK_AudioMax", {{2, 1}}, {2.0f, -2.0f}, -2.0f},
        {L"VK_AudioMax", {{2, 1}}, {kNaN, 1.0f}, 1.0f},
        {L"VK_AudioMax", {{2, 1}}, {1.0f, kNaN}, kNaN},
        {L"VK_AudioMax", {{2, 7}}, {-3.0f, 2.0f}, -3.0f},
        {L"VK_AudioMax", {{2, -1}}, {2.0f, -2.0f}, -2.0f},
        {L"VK_AudioMin", {{2, 0}}, {1.0f, 2.0f}, 1.0f},
        {L"VK_AudioMin", {{2, 0}}, {2.0f, 1.0f}, 1.0f},
        {L"VK_AudioMin", {{2, 0}}, {kNaN, 1.0f}, kNaN},
        {L"VK_AudioMin", {{2, 0}}, {1.0f, kNaN}, 1.0f},
        {L"VK_AudioMin", {{2, 0}}, {0.0f, -0.0f}, 0.0f},
        {L"VK_AudioMin", {{2, 1}}, {-3.0f, 2.0f}, 2.0f},
        {L"VK_AudioMin", {{2, 1}}, {-1.0f, 3.0f}, -1.0f},
        {L"VK_AudioMin", {{2, 1}}, {2.0f, -2.0f}, -2.0f},
        {L"VK_AudioMin", {{2, 1}}, {kNaN, 1.0f}, 1.0f},
        {L"VK_AudioMin", {{2, 7}}, {-3.0f, 2.0f}, 2.0f},
        {L"VK_AudioMin", {{2, -1}}, {-1.0f, 3.0f}, -1.0f},
    });
}

TEST(AudioSelection, RangeScale) {
    // Nothing is clamped: x = 2.0 on a range of 0 to 1 gives twice the output span, 20.0. Either
    // range may run backwards: x = 0.25 from 1 to 0 lies three quarters along, giving 0.75. Equal
    // input ends give the output start for whatever x.
    checkRows({
        // Pins: x, input start, input end, output start, output end.
        {L"VK_AudioRngScal", {}, {5.0f, 0.3f, 0.3f, 0.7f, 0.9f}, 0.7f},
        {L"VK_AudioRngScal", {}, {-5.0f, 0.3f, 0.3f, 0.7f, 0.9f}, 0.7f},
        {L"VK_AudioRngScal", {}, {0.5f, 0.0f, 1.0f, 0.0f, 10.0f}, 5.0f},
        {L"VK_AudioRngScal", {}, {2.0f, 0.0f, 1.0f, 0.0f, 10.0f}, 20.0f},
        {L"VK_AudioRngScal", {}, {0.25f, 1.0f, 0.0f, 0.0f, 1.0f}, 0.75f},
        {L"VK_AudioRngScal", {}, {0.5f, 0.0f, 1.0f, 1.0f, -1.0f}, 0.0f},
        {L"VK_AudioRngScal", {}, {0.5f, kNaN, 1.0f, 0.0f, 1.0f}, kNaN},
        {L"VK_AudioRngScal", {}, {0.5f, 0.0f, kNaN, 0.0f, 1.0f}, kNaN},
        {L"VK_AudioRngScal", {}, {0.5f, 0.0f, 1.0f, 0.0f, kNaN}, kNaN},
        {L"VK_AudioRngScal", {}, {kNaN, 0.0f, 1.0f, 0.0f, 1.0f}, kNaN},
    });
}

// Drives runBlock directly, so that no list value arrives unless a test sends one (the host
// stand-in sends every control input's default in its first block).
class RawBlocks {
public:
    // Keeps a reference to the rig, which must therefore outlive this object.
    RawBlocks(Rig& r, int32_t blockSize) : rig_(r), blockSize_(blockSize) {}

    // A simplified event. The pin stays -1 for events that concern no pin, and the value is passed
    // on only with a pin value event.
    struct Event {
        // Counted from the start of the block that the event is sent with, not from the start of
        // the run.
        int32_t offset;
        int32_t kind;
        int32_t pinId = -1;
        int32_t value = 0;
    };

    // Processes exactly one block per call. The values are gathered in a vector of their own
    // because the host events only point at them, and both vectors live until runBlock has
    // returned.
    void run(const std::vector<Event>& events) {
        std::vector<int32_t> values;
        // Without this a later push_back could move the storage and leave the pointers already
        // taken from values.back() dangling.
        values.reserve(events.size());
        std::vector<mp::HostEvent> hostEvents;
        for (const Event& e : events) {
            values.push_back(e.value);
            const bool carriesValue = e.kind == mp::kEventPinValue;
            // The size of 4 is that of the int32_t pointed at. Other events carry no data, so size
            // 0 and a null pointer.
            hostEvents.push_back({e.offset, e.kind, e.pinId, carriesValue ? 4 : 0,
                                  carriesValue ? &values.back() : nullptr});
        }
        rig_.instance().plugin().runBlock(blockSize_, hostEvents.data(),
                                          static_cast<int32_t>(hostEvents.size()));
    }
    // Returns the module's own buffer for the pin, so tests can write input samples straight into
    // it and read the output in place.
    float* buffer(int32_t pinId) { return rig_.instance().audioBuffer(pinId); }

private:
    Rig& rig_;
    int32_t blockSize_;
};

TEST(AudioMathLifecycle, ListModulesWriteNothingUntilTheirFirstListValue) {
    constexpr int32_t kBlock = 32;
    // A marker that the routines don't produce from the inputs used here, so a sample that still
    // holds it was not written.
    constexpr float kUntouched = 1234.5f;
    struct Case {
        const wchar_t* id;
        int32_t listPin;
        int32_t listValue;
    };
    // The exponential and the logarithm appear once for each of their lists, because either one
    // arriving alone must be enough to start the output.
    for (const Case& c : std::vector<Case>{{L"VK_AudioExp", 1, 1},
                                           {L"VK_AudioExp", 2, 1},
                                           {L"VK_AudioLog", 1, 2},
                                           {L"VK_AudioLog", 2, 1},
                                           {L"VK_AudioPow", 2, 2},
                                           {L"VK_AudioMax", 2, 0},
                                           {L"VK_AudioMin", 2, 1},
                                           {L"VK_AudioClip", 3, 1},
                                           {L"VK_AudioRound", 1, 0}}) {
        SCOPED_TRACE(narrow(c.id) + " pin " + std::to_string(c.listPin));
        const Family& f = family(c.id);
        Rig r(c.id, {.blockSize = kBlock});
        RawBlocks raw(r, kBlock);
        // The inputs are filled once and serve all three blocks below.
        for (int32_t pin : f.audioInputs) std::fill_n(raw.buffer(pin), kBlock, 0.3f);
        float* out = raw.buffer(f.outputs[0]);
        std::fill_n(out, kBlock, kUntouched);

        std::vector<RawBlocks::Event> first = {{0, mp::kEventRunStart}};
        // The inputs are streaming from the start, so silence in the first blocks can only come
        // from the missing list value and not from missing input.
        for (int32_t pin : f.audioInputs) first.push_back({0, mp::kEventStreamingStart, pin});
        raw.run(first);
        // A second block without events shows that the module stays idle beyond its start block
        // too.
        raw.run({});
        for (int32_t i = 0; i < kBlock; ++i) ASSERT_EQ(out[i], kUntouched) << "sample " << i;

        // The value arrives at offset 10, so samples 0 to 9 must still hold the marker and samples
        // 10 to 31 must not. This also shows that the routine starts at the event and not at the
        // block start.
        raw.run({{10, mp::kEventPinValue, c.listPin, c.listValue}});
        for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], kUntouched) << "sample " << i;
        for (int32_t i = 10; i < kBlock; ++i) EXPECT_NE(out[i], kUntouched) << "sample " << i;
        EXPECT_TRUE(r.instance().guardsIntact());
    }
}

// Exp and Log take a list that has not arrived as 0: only the precision arriving means base 2,
// only the base arriving means the fast (quadratic) form.
TEST(AudioMathLifecycle, ExpAndLogCountAMissingListAsZero) {
    constexpr int32_t kBlock = 16;
    struct Case {
        const wchar_t* id;
        int32_t listPin;
        int32_t listValue;
        // The same setting with the missing list spelled out as 0. It is run through evaluate,
        // where both lists arrive.
        Lists equivalent;
        float input;
    };
    for (const Case& c : std::vector<Case>{{L"VK_AudioExp", 2, 1, {{1, 0}, {2, 1}}, 0.037f},
                                           {L"VK_AudioExp", 1, 1, {{1, 1}, {2, 0}}, 0.037f},
                                           {L"VK_AudioLog", 2, 1, {{1, 0}, {2, 1}}, 0.37f},
                                           {L"VK_AudioLog", 1, 2, {{1, 2}, {2, 0}}, 0.37f}}) {
        SCOPED_TRACE(narrow(c.id) + " pin " + std::to_string(c.listPin));
        Rig r(c.id, {.blockSize = kBlock});
        RawBlocks raw(r, kBlock);
        std::fill_n(raw.buffer(0), kBlock, c.input);
        raw.run({{0, mp::kEventRunStart},
                 {0, mp::kEventStreamingStart, 0},
                 {0, mp::kEventPinValue, c.listPin, c.listValue}});
        // The inputs are constant, so the first sample of the complete setting stands for the
        // whole block.
        const float expected = evaluate(c.id, c.equivalent, {c.input}, 0)[0];
        for (int32_t i = 0; i < kBlock; ++i) expectSameBits(expected, raw.buffer(3)[i]);
    }
}

// Before the host sends a unit, the angle modules scale by 0.
TEST(AudioMathLifecycle, AngleModulesBeforeAnyUnitValue) {
    constexpr int32_t kBlock = 16;
    struct Case {
        const wchar_t* id;
        std::vector<float> inputs;
        std::vector<float> expected;  // per output
    };
    // A scale of 0 makes each input angle 0, so the cosine gives 0.1 and the sine 0.0 whatever
    // comes in. In the polar module only the angle is scaled: the radius is already right, and its
    // signs vanish in the squares.
    for (const Case& c : std::vector<Case>{
             {L"VK_AudioCos", {0.3f}, {0.1f}},
             {L"VK_AudioCos", {-7.0f}, {0.1f}},
             {L"VK_AudioSin", {0.3f}, {0.0f}},
             {L"VK_AudioP2C", {0.5f, 0.3f}, {0.5f, 0.0f}},
             {L"VK_AudioC2P", {-0.3f, -0.4f}, {std::sqrt(0.3f * 0.3f + 0.4f * 0.4f), 0.0f}},
             {L"VK_AudioAngle", {-0.3f, -0.4f}, {0.0f}},
         }) {
        SCOPED_TRACE(narrow(c.id));
        const Family& f = family(c.id);
        Rig r(c.id, {.blockSize = kBlock});
        RawBlocks raw(r, kBlock);
        std::vector<RawBlocks::Event> first = {{0, mp::kEventRunStart}};
        for (size_t k = 0; k < f.audioInputs.size(); ++k) {
            std::fill_n(raw.buffer(f.audioInputs[k]), kBlock, c.inputs[k]);
            first.push_back({0, mp::kEventStreamingStart, f.audioInputs[k]});
        }
        raw.run(first);
        // Checks all outputs, because in the two-output modules a missing unit affects them
        // differently.
        for (size_t k = 0; k < f.outputs.size(); ++k) {
            for (int32_t i = 0; i < kBlock; ++i) {
                expectSameBits(c.expected[k], raw.buffer(f.outputs[k])[i]);
            }
        }
    }
}

// A setting for every list of a module, first and later.
int32_t firstListValue(int32_t listIndex) { return listIndex == 0 ? 1 : 0; }
// Together with firstListValue this changes each list: the first goes from 1 to 0, and a second
// one from 0 to 1. A module with two lists thus switches both at once.
int32_t laterListValue(int32_t listIndex) { return listIndex == 0 ? 0 : 1; }

TEST(AudioMathStreaming, StaticInputsAnnounceStaticOnEveryEventGroup) {
    for (const Family& f : kFamily) {
        SCOPED_TRACE(narrow(f.id));
        Rig r(f.id, {.blockSize = 64});
        for (int32_t pin : f.audioInputs) r->holdAudio(pin, 0.1f);
        // Repeats a state that already holds. It must still produce an announcement, which tells
        // event groups apart from mere changes.
        r->setStreaming(20, f.audioInputs.back(), false);
        for (size_t k = 0; k < f.lists.size(); ++k) r->setInt(40, f.lists[k], 1);
        r.run(100);
        // The leading pair at 0 is the streaming announcement at the start, followed by the static
        // state of the inputs. All lists are set at the same position, so they form one group and
        // add a single entry at 40, which modules without lists don't have.
        std::vector<Rig::Announcement> expected = {{0, true}, {0, false}, {20, false}};
        if (!f.lists.empty()) expected.push_back({40, false});
        for (int32_t out : f.outputs) EXPECT_EQ(r.announcements(out), expected) << "pin " << out;
    }
}

TEST(AudioMathStreaming, StreamingInputAnnouncesOnlyChangesExceptFollowers) {
    for (const Family& f : kFamily) {
        SCOPED_TRACE(narrow(f.id));
        Rig r(f.id, {.blockSize = 64});
        r->feedAudio(f.audioInputs.front(), std::vector<float>(60, 0.1f));
        // The input is streaming already, so this changes nothing. Only the modules marked as
        // followers answer it with another announcement.
        r->setStreaming(20, f.audioInputs.front(), true);
        for (size_t k = 0; k < f.lists.size(); ++k) r->setInt(30, f.lists[k], 1);
        r.run(100);
        std::vector<Rig::Announcement> expected = {{0, true}};
        // The followers have no lists, so they get no entry at 30. The other modules receive list
        // values there and must stay quiet, because their output goes on streaming.
        if (f.followsInput) {
            expected.push_back({0, true});
            expected.push_back({20, true});
        }
        // The 60 fed samples end here, and the change to static is announced by followers and
        // others alike.
        expected.push_back({60, false});
        for (int32_t out : f.outputs) EXPECT_EQ(r.announcements(out), expected) << "pin " << out;
    }
}

TEST(AudioMathStreaming, AnySecondInputStreamingKeepsTheOutputStreaming) {
    for (const Family& f : kFamily) {
        // Modules with a single input have no second one to stream.
        if (f.audioInputs.size() < 2) continue;
        SCOPED_TRACE(narrow(f.id));
        Rig r(f.id, {.blockSize = 64});
        r->holdAudio(f.audioInputs.front(), 0.1f);
        r->setStreaming(10, f.audioInputs.back(), true);
        r->setStreaming(50, f.audioInputs.back(), false);
        r.run(100);
        // The first input stays static throughout, so the state at 10 and at 50 comes from the
        // last input alone. This fails for a module that looks at its first input only.
        std::vector<Rig::Announcement> expected = {{0, true}, {0, false}, {10, true}, {50, false}};
        for (int32_t out : f.outputs) EXPECT_EQ(r.announcements(out), expected) << "pin " << out;
    }
}

// The two-output modules announce pin 3 before pin 4 at the same position.
TEST(AudioMathStreaming, TwoOutputModulesAnnounceTheFirstOutputFirst) {
    for (const wchar_t* id : {L"VK_AudioP2C", L"VK_AudioC2P"}) {
        Rig r(id);
        r->feedAudio(0, std::vector<float>(10, 0.1f));
        r.run(20);
        std::vector<int32_t> order;
        // Reads the raw list of deliveries rather than the announcements of one pin, since only
        // the former shows the order across pins.
        for (const host::Delivery& d : r.instance().deliveries()) {
            if (d.kind == host::Delivery::Kind::streaming) order.push_back(d.pinId);
        }
        // The first pair is the start of streaming, the second the change to static after the 10
        // fed samples.
        EXPECT_EQ(order, std::vector<int32_t>({3, 4, 3, 4})) << narrow(id);
    }
}

// Static at 40: the routine runs one more host block from there, then the instance sleeps; a
// later event group announces static again and restarts that block.
TEST(AudioMathStreaming, SleepsOneHostBlockAfterTheOutputGoesStatic) {
    for (const Family& f : kFamily) {
        SCOPED_TRACE(narrow(f.id));
        Rig r(f.id, {.blockSize = 64});
        for (int32_t pin : f.audioInputs) r->holdAudio(pin, 0.05f);
        // Replaces the held state of the first input by 40 streaming samples of the same value, so
        // the output goes static at 40 without changing its level.
        r->feedAudio(f.audioInputs.front(), std::vector<float>(40, 0.05f));
        for (size_t k = 0; k < f.lists.size(); ++k) r->setInt(0, f.lists[k], 1);
        r->setStreaming(200, f.audioInputs.back(), false);
        r.run(400);
        // Static at 40 plus one block of 64 ends at 104, inside the block from 64 to 127, so sleep
        // follows at 128. The event at 200 restarts the count, which ends at 264, inside the block
        // from 256 to 319, so the second sleep is at 320.
        EXPECT_EQ(r.sleeps(), std::vector<int64_t>({128, 320}));
        // Asleep, the outputs keep the settled value.
        for (int32_t out : f.outputs) {
            const std::vector<float>& samples = r.output(out);
            // Compares with sample 39, the last one computed while the input was streaming.
            for (size_t i = 40; i < samples.size(); ++i) {
                ASSERT_EQ(rig::bitsOf(samples[i]), rig::bitsOf(samples[39])) << "sample " << i;
            }
        }
    }
}

// Pieces cut anywhere give the same samples, with the list changed mid-stream.
TEST(AudioMathBlocks, OutputDoesNotDependOnHowBlocksAreCut) {
    constexpr int64_t kLength = 300;
    // Runs one module over the same input with a given way of cutting blocks and returns all its
    // outputs. Nothing but the block size and the pattern may differ between calls, or the
    // comparison would mean nothing.
    const auto runWith = [&](const Family& f, int32_t blockSize, std::vector<int32_t> pattern) {
        Rig r(f.id, {.blockSize = blockSize});
        if (!pattern.empty()) r->setBlockPattern(std::move(pattern));
        for (size_t k = 0; k < f.audioInputs.size(); ++k) {
            std::vector<float> samples(kLength);
            for (int64_t i = 0; i < kLength; ++i) {
                // Each input gets its own frequency, phase and offset, so that swapped inputs
                // would show. The values take both signs, which exercises the branches for
                // negative input as well.
                samples[static_cast<size_t>(i)] = static_cast<float>(
                    0.3 * std::sin(0.037 * static_cast<double>(i) * static_cast<double>(k + 1) +
                                   static_cast<double>(k)) +
                    0.02 * static_cast<double>(k));
            }
            r->feedAudio(f.audioInputs[k], std::move(samples));
        }
        for (size_t k = 0; k < f.lists.size(); ++k) {
            r->setInt(0, f.lists[k], firstListValue(static_cast<int32_t>(k)));
            // Sample 137 lies inside a block in the runs with fixed sizes of 64 and 17, at offsets
            // 9 and 1, so the routine has to change in the middle of a block.
            r->setInt(137, f.lists[k], laterListValue(static_cast<int32_t>(k)));
        }
        // The extra 20 samples take in the moment when the inputs stop streaming, which must not
        // depend on the cuts either.
        r.run(kLength + 20);
        EXPECT_TRUE(r.instance().guardsIntact());
        std::vector<std::vector<float>> outputs;
        for (int32_t out : f.outputs) outputs.push_back(r.output(out));
        return outputs;
    };
    // The sizes are compared first because this form of std::equal reads as many elements from b
    // as a holds. Comparing bits lets equal NaNs match and tells -0.0 from 0.0.
    const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](float x, float y) { return rig::bitsOf(x) == rig::bitsOf(y); });
    };
    for (const Family& f : kFamily) {
        SCOPED_TRACE(narrow(f.id));
        // The run in plain blocks of 64 is the yardstick for all other cuts.
        const auto reference = runWith(f, 64, {});
        // A block size of 1 makes each sample a block of its own, 17 leaves an odd remainder, and
        // the pattern mixes lengths of up to the full 64.
        for (const auto& [blockSize, pattern] :
             std::vector<std::pair<int32_t, std::vector<int32_t>>>{
                 {1, {}}, {17, {}}, {64, {5, 64, 3, 31}}}) {
            const auto outputs = runWith(f, blockSize, pattern);
            for (size_t k = 0; k < outputs.size(); ++k) {
                EXPECT_TRUE(sameBits(outputs[k], reference[k]))
                    << "block size " << blockSize << " output " << k;
            }
        }
    }
}

}  // namespace
