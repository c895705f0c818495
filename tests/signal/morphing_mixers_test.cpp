/*
 * Runs the 1D and 2D morph modules in the rig and compares the mix on the output pin with weights
 * worked out by hand. The inputs to be mixed are extra audio pins numbered after the fixed ones,
 * so a test hands morph() the count of fixed pins first. Position and focus are then set on the
 * fixed pins before run() fills the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/approximations.h"
#include "rig/rig.h"

namespace {

using rig::Rig;

std::vector<host::PinDescription> audioInputs(int count) {
    return std::vector<host::PinDescription>(static_cast<size_t>(count),
                                             {mp::kDirectionIn, mp::kTypeAudio});
}

// Input k holds 10^k, so each weight shows in its own decade of the mix.
Rig morph(const wchar_t* identifier, int fixed, int inputs) {
    Rig r(identifier, {.extraPins = audioInputs(inputs)});
    for (int k = 0; k < inputs; ++k)
        r->holdAudio(fixed + k, std::pow(10.0f, static_cast<float>(k)));
    return r;
}

TEST(Morph1D, LinearWeightsOfThreeInputs) {
    struct Case {
        float x;
        float expected;
    };
    // Three inputs span two steps: x = 0.25 lands at 0.25 * 2 = 0.5, halfway between inputs 0 and
    // 1, giving 0.5 * 1 + 0.5 * 10 = 5.5. Positions outside 0 to 1 take the nearest end.
    for (const Case& c : std::vector<Case>{
             {0.25f, 0.5f + 5.0f}, {1.0f, 100.0f}, {2.0f, 100.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}}) {
        Rig r = morph(L"VK_Morph1D", 3, 3);
        r->holdAudio(0, c.x);
        r.run(4);
        EXPECT_EQ(r.output(2)[3], c.expected) << c.x;
    }
}

TEST(Morph1D, IdleUntilTheCurveReportsAndOneInputPassesWithWeightOne) {
    Rig r(L"VK_Morph1D", {.extraPins = audioInputs(1)});
    r->feedAudio(3, {0.25f, -0.5f});
    r->holdAudio(0, 0.7f);
    r.run(2);
    EXPECT_EQ(r.output(2)[1], -0.5f);
    EXPECT_EQ(r.instance().boundPins().size(), 4u);
}

TEST(Morph1D, NoInputsGiveSilenceAndFewerListedPinsThanFixedOnesToo) {
    Rig r = morph(L"VK_Morph1D", 3, 0);
    r->feedAudio(0, {0.1f, 0.9f, 0.5f});
    r.run(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.output(2)[static_cast<size_t>(i)], 0.0f);
}

TEST(Morph1D, NaNPositionMakesTheMixNaNAndItRecovers) {
    Rig r = morph(L"VK_Morph1D", 3, 2);
    r->feedAudio(0, {std::nanf(""), 1.0f});
    r.run(2);
    EXPECT_TRUE(std::isnan(r.output(2)[0]));
    EXPECT_EQ(r.output(2)[1], 10.0f);
}

TEST(Morph2D, FocusOneCrossfadesAroundTheCircleIntoInputZero) {
    Rig r = morph(L"VK_Morph2D", 4, 4);
    r->setInt(0, 2, 0);
    // Around the circle 0.875 * 4 = 3.5, halfway from input 3 back to input 0, hence 500.5.
    r->holdAudio(0, 0.875f);
    r->holdAudio(1, 1.0f);
    r.run(2);
    EXPECT_EQ(r.output(3)[1], 0.5f * 1000.0f + 0.5f * 1.0f);
}

TEST(Morph2D, FocusZeroIsTheMeanAndShapedWeightsOfOneStayOne) {
    Rig mean = morph(L"VK_Morph2D", 4, 4);
    mean->setInt(0, 2, 0);
    mean->holdAudio(0, 0.3f);
    mean->holdAudio(1, 0.0f);
    mean.run(1);
    EXPECT_FLOAT_EQ(mean.output(3)[0], (1.0f + 10.0f + 100.0f + 1000.0f) / 4.0f);

    Rig shaped = morph(L"VK_Morph2D", 4, 2);
    shaped->setInt(0, 2, 1);
    shaped->holdAudio(0, 0.0f);
    shaped->holdAudio(1, 1.0f);
    shaped.run(1);
    // Shaping a zero weight cancels only to within rounding, so the residue is computed with the
    // same expression and the sum can be compared exactly.
    const float zeroWeight =
        vk::exp2Poly(-4.3f) * std::bit_cast<float>(0x3F86D875u) - std::bit_cast<float>(0x3D5B0EA6u);
    EXPECT_EQ(shaped.output(3)[0], 1.0f + 10.0f * zeroWeight);
    EXPECT_NEAR(zeroWeight, 0.0f, 1e-6f);
}

TEST(Morph2D, OutputStreamsExactlyWhileAnyInputStreams) {
    Rig r(L"VK_Morph2D", {.blockSize = 8, .extraPins = audioInputs(2)});
    r->feedAudio(5, std::vector<float>(10, 0.5f));
    r.run(32);
    const auto announced = r.announcements(3);
    ASSERT_FALSE(announced.empty());
    // Ten samples end inside the second block of eight, so the stop is announced at 10, not at a
    // block edge.
    EXPECT_EQ(announced.back(), (Rig::Announcement{10, false}));
    EXPECT_EQ(r.sleeps().front(), 24);
}

}  // namespace
