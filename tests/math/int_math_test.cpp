// The integer control-rate math family through the real module file: wrap-around arithmetic at
// every edge, and what the output sends and when.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::Rig;

// Negating kMin or taking its magnitude gives kMin again, because 32 bits hold no +2147483648. The
// cases below rely on that, and on kMax + 1 landing on kMin.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Inputs in pin order, list values included; the output is the next pin.
struct Case {
    std::vector<int32_t> inputs;
    int32_t expected;
};

struct Family {
    const wchar_t* identifier;
    std::vector<Case> cases;
};

// GoogleTest finds this by argument-dependent lookup and prints a family by its identifier instead
// of as raw bytes.
void PrintTo(const Family& family, std::ostream* os) { *os << host::narrow(family.identifier); }

// Builds the trace text for a failing case, for example "inputs 7 0" for a division by zero.
std::string describe(const Case& c) {
    std::ostringstream text;
    text << "inputs";
    for (int32_t v : c.inputs) text << ' ' << v;
    return text.str();
}

using Sent = std::vector<std::pair<int64_t, int32_t>>;

// The run start sends the initial 0 at sample 0; the handler of that group sends the result only
// when it is not 0, and a repeated identical group at sample 40 sends nothing.
void checkCase(const Family& family, const Case& c) {
    // All cases of a family run inside one test, so without this trace a failure would not tell
    // which inputs caused it.
    SCOPED_TRACE(describe(c));
    // A new Rig for each case keeps the inputs and the last sent value of one case out of the
    // next.
    Rig r(family.identifier, {.blockSize = 32});
    // The input count doubles as the output's pin id: a case with two inputs reads pin 2, one with
    // four reads pin 4. A case that left out its list value would therefore read the wrong pin.
    const auto inputCount = static_cast<int32_t>(c.inputs.size());
    // With blocks of 32, sample 0 falls in the first block and sample 40 in the second, so the
    // repeat also tests that the last sent value survives from block to block.
    for (int64_t time : {0, 40}) {
        for (int32_t pin = 0; pin < inputCount; ++pin) r->setInt(time, pin, c.inputs[pin]);
    }
    r.run(64);
    Sent expected = {{0, 0}};
    // Inputs {5, 7} of the subtraction expect 0 and then -2, both at sample 0. Inputs {-3, 3} of
    // the addition expect the initial 0 alone, since their sum equals what was already sent.
    if (c.expected != 0) expected.emplace_back(0, c.expected);
    EXPECT_EQ(r.intValues(inputCount), expected);
}

class IntRules : public ::testing::TestWithParam<Family> {};

TEST_P(IntRules, EveryCaseGivesItsResultAndSendsOnlyChanges) {
    for (const Case& c : GetParam().cases) checkCase(GetParam(), c);
}

std::string familyName(const ::testing::TestParamInfo<Family>& info) {
    const std::wstring id = info.param.identifier;
    // Skips the three characters "VK_", so VK_IntAbs becomes the suffix IntAbs. Each wide
    // character is cut to a char, which keeps ASCII identifiers intact. GoogleTest needs these
    // suffixes to be unique, so a family can be listed only once.
    return std::string(id.begin() + 3, id.end());
}

// Products keep their low 32 bits: 46341 * 46341 = 2147488281, less 4294967296, is -2147479015.
// Division truncates toward zero and gives 0 for a zero divisor. Wrap yields 0 to n - 1, so -7 by
// 3 is 2, and 0 when n is not positive. In IntMax and IntMin a nonzero third input compares
// magnitudes but returns the signed input, the second one on a tie. IntLogic does AND for 0, OR
// for 1 and XOR for other values: 12 and 10 give 8, 14 and 6.
INSTANTIATE_TEST_SUITE_P(
    Families, IntRules,
    ::testing::Values(
        Family{L"VK_IntAbs",
               {{{-5}, 5},
                {{5}, 5},
                {{-1}, 1},
                {{0}, 0},
                {{kMax}, kMax},
                {{-kMax}, kMax},
                {{kMin}, kMin}}},
        Family{L"VK_IntInvert", {{{5}, -5}, {{-1}, 1}, {{0}, 0}, {{kMax}, -kMax}, {{kMin}, kMin}}},
        Family{L"VK_IntAdd",
               {{{2, 3}, 5},
                {{-1, -1}, -2},
                {{-3, 3}, 0},
                {{kMax, 1}, kMin},
                {{kMin, -1}, kMax},
                {{kMax, kMax}, -2},
                {{kMin, kMin}, 0}}},
        Family{L"VK_IntSub",
               {{{5, 7}, -2},
                {{-1, -1}, 0},
                {{kMin, 1}, kMax},
                {{kMax, -1}, kMin},
                {{0, kMin}, kMin},
                {{-1, kMax}, kMin}}},
        Family{L"VK_IntMul",
               {{{-7, 6}, -42},
                {{-1, -1}, 1},
                {{65536, 65536}, 0},
                {{46341, 46341}, -2147479015},
                {{kMax, 2}, -2},
                {{kMax, kMax}, 1},
                {{kMin, -1}, kMin},
                {{kMin, kMin}, 0}}},
        Family{L"VK_IntDiv",
               {{{7, 2}, 3},
                {{-7, 2}, -3},
                {{7, -2}, -3},
                {{-7, -2}, 3},
                {{7, 0}, 0},
                {{kMin, 0}, 0},
                {{-1, 0}, 0},
                {{kMin, -1}, kMin},
                {{kMax, -1}, -kMax},
                {{-1, -1}, 1},
                {{kMin, 1}, kMin},
                {{kMin, 2}, -1073741824},
                {{kMin, kMin}, 1},
                {{-1, kMin}, 0},
                {{kMax, kMin}, 0}}},
        Family{L"VK_IntWrap",
               {{{7, 3}, 1},
                {{-7, 3}, 2},
                {{-6, 3}, 0},
                {{-1, 4}, 3},
                {{7, 0}, 0},
                {{7, -5}, 0},
                {{7, kMin}, 0},
                {{kMin, 3}, 1},
                {{kMin, -1}, 0},
                {{kMax, kMax}, 0},
                {{kMin, kMax}, kMax - 1},
                {{-1, kMax}, kMax - 1},
                {{kMax, 1}, 0}}},
        Family{L"VK_IntMax",
               {{{3, 5, 0}, 5},
                {{5, 3, 0}, 5},
                {{kMin, kMax, 0}, kMax},
                {{kMin, -1, 0}, -1},
                {{-7, 5, 1}, -7},
                {{-7, 5, 2}, -7},
                {{-7, 5, -1}, -7},
                {{-3, 3, 1}, 3},
                {{3, -3, 1}, -3},
                // The magnitude of INT_MIN stays INT_MIN, below every other magnitude.
                {{kMin, 0, 1}, 0},
                {{kMin, 1, 1}, 1},
                {{kMax, kMin, 1}, kMax},
                {{kMin, kMin, 1}, kMin}}},
        Family{L"VK_IntMin",
               {{{3, 5, 0}, 3},
                {{5, 3, 0}, 3},
                {{kMin, kMax, 0}, kMin},
                {{-7, 5, 1}, 5},
                {{-7, 5, 2}, 5},
                {{-7, 5, -1}, 5},
                {{3, -3, 1}, -3},
                {{-3, 3, 1}, 3},
                {{kMax, -kMax, 1}, -kMax},
                {{kMin, 5, 1}, kMin},
                {{5, kMin, 1}, kMin},
                {{-1, kMin, 1}, kMin}}},
        Family{L"VK_IntClip",
               {// Both limits with lo > hi: lo whatever x is.
                {{0, 10, 5, 7}, 10},
                {{100, 10, 5, 7}, 10},
                {{7, 10, 5, 2}, 10},
                {{kMin, 10, 5, -1}, 10},
                {{3, 1, 5, 2}, 3},
                {{7, 1, 5, 2}, 5},
                {{-4, 1, 5, 2}, 1},
                {{kMin, -1, kMax, -1}, -1},
                // High limit only ignores lo; low limit only ignores hi.
                {{7, 10, 5, 1}, 5},
                {{3, 10, 5, 1}, 3},
                {{kMax, kMin, kMax, 1}, kMax},
                {{3, 10, 5, 0}, 10},
                {{12, 10, 5, 0}, 12},
                {{kMin, kMin, kMin, 0}, kMin}}},
        Family{L"VK_IntLogic",
               {{{12, 10, 0}, 8},
                {{12, 10, 1}, 14},
                {{12, 10, 2}, 6},
                {{12, 10, 5}, 6},
                {{12, 10, -1}, 6},
                {{5, 2, 0}, 0},
                {{-1, kMin, 0}, kMin},
                {{kMin, kMax, 1}, -1},
                {{-1, -1, 2}, 0},
                {{-1, kMax, 2}, kMin}}}),
    familyName);

TEST(IntMath, ChangedResultsGoAtTheirEventSampleAndEqualOnesAreNotSent) {
    Rig r(L"VK_IntAdd", {.blockSize = 32});
    // Pin 1 has received nothing yet and counts as 0, so the sum sent at sample 13 is 2.
    r->setInt(13, 0, 2);
    r->setInt(50, 1, 3);
    r->setInt(70, 0, 2);  // same value again
    // Both changes at sample 75 must be taken as one group: 4 + 1 is 5 again, so nothing goes out.
    // Computing after each event would briefly send 4 + 3 = 7.
    r->setInt(75, 0, 4);  // a change that keeps the sum
    r->setInt(75, 1, 1);
    // The sum returns to 4 - 4 = 0. This zero is sent, because the last value sent was 5; only a
    // result equal to the last one is held back.
    r->setInt(90, 1, -4);
    r.run(96);
    const Sent expected = {{0, 0}, {13, 2}, {50, 5}, {90, 0}};
    EXPECT_EQ(r.intValues(2), expected);
}

TEST(IntMath, ListChangeAloneRecomputes) {
    Rig r(L"VK_IntLogic", {.blockSize = 32});
    r->setInt(0, 0, 12);
    r->setInt(0, 1, 10);
    // Only the list pin changes from here on, while 12 and 10 stay: 1 selects OR and gives 14, and
    // 9 falls to XOR and gives 6.
    r->setInt(20, 2, 1);
    r->setInt(40, 2, 9);
    r.run(64);
    const Sent expected = {{0, 0}, {0, 8}, {20, 14}, {40, 6}};
    EXPECT_EQ(r.intValues(3), expected);
}

TEST(IntMath, SleepsBetweenEventGroups) {
    Rig r(L"VK_IntMul", {.blockSize = 32});
    // The other factor is still 0, so the product stays 0 and this event wakes the module without
    // sending anything.
    r->setInt(40, 0, 3);
    r->setInt(100, 1, -2);
    r.run(160);
    // These are block ends: 32 after the run start, 64 after the event at 40 and 128 after the one
    // at 100. The blocks starting at 64 and 128 hold no event and add no entry.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({32, 64, 128}));
    EXPECT_EQ(r.intValues(2), Sent({{0, 0}, {100, -6}}));
}

TEST(IntMath, RegistersItsIdentifiersTogetherInOrder) {
    const std::vector<std::wstring> expected = {
        L"VK_IntAbs", L"VK_IntAdd", L"VK_IntDiv",  L"VK_IntInvert", L"VK_IntMax",  L"VK_IntMin",
        L"VK_IntMul", L"VK_IntSub", L"VK_IntWrap", L"VK_IntClip",   L"VK_IntLogic"};
    std::vector<std::wstring> all;
    for (const auto& id : rig::moduleFile().identifiers()) {
        all.push_back(id.name);
        // The module file may register other identifiers too, so the part kinds are compared only
        // for the names expected here.
        if (std::find(expected.begin(), expected.end(), id.name) != expected.end()) {
            EXPECT_EQ(id.partKinds, std::vector<int32_t>({0}));
        }
    }
    const auto first = std::find(all.begin(), all.end(), expected.front());
    ASSERT_NE(first, all.end());
    // Guards the range built below: without enough entries after the first name, first +
    // expected.size() would run past the end of the vector.
    ASSERT_GE(all.end() - first, static_cast<ptrdiff_t>(expected.size()));
    // Comparing one consecutive stretch fails on a changed order and also on a foreign identifier
    // registered in between.
    EXPECT_EQ(std::vector<std::wstring>(first, first + expected.size()), expected);
}

}  // namespace
