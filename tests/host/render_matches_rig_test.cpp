// vkhost render and the rig drive the same host stand-in: for the same inputs and values they
// give the same samples and the same trace, value sends, latency reports and sleeps included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"
#include "rig/vkhost.h"

namespace {

using namespace rig;

// Runs each case twice, through the vkhost command line and on a Rig in this process, and requires
// equal samples and equal trace lines. One RenderCase feeds both runs: its settings and input
// become arguments and a WAV file for the first, and direct calls for the second. The command runs
// first and leaves its output in files, which are read back once the rig has run. Values are kept
// as text because the command line needs them so; the rig side converts them by the type of the
// bound pin.
struct Setting {
    int32_t pin;
    std::string value;  // as vkhost parses it
    int64_t at;
};

// The input may be shorter than the length, as in the comb filter case, where 2000 samples are
// followed by 10000 more for the tail. The last field can be left out, and then no particular kind
// is looked for.
struct RenderCase {
    const char* name;
    std::wstring identifier;
    int32_t inputPin;  // -1: no audio file
    std::vector<float> input;
    std::vector<Setting> settings;
    int32_t outputPin;  // -1: no audio output
    int64_t length;
    int32_t block;
    std::vector<std::string> kindsShown;  // kinds the trace must hold, so the case shows them
};

// The pin must be bound, since its data type picks the setter. The ASSERT returns only from this
// helper: the test is marked failed but carries on with the next setting.
void applySetting(rig::Rig& r, const Setting& s) {
    const host::PinDescription* pin = r.instance().boundPin(s.pin);
    ASSERT_NE(pin, nullptr);
    switch (pin->dataType) {
        case mp::kTypeFloat:
            r->setFloat(s.at, s.pin, std::stof(s.value));
            break;
        case mp::kTypeBool:
            r->setBool(s.at, s.pin, s.value == "true" || s.value == "1");
            break;
        // Every type other than float and bool is sent as an integer, so a value that does not
        // start as a number makes stoi throw.
        default:
            r->setInt(s.at, s.pin, std::stoi(s.value));
            break;
    }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RenderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RenderMatchesRig : public VkhostCli, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderMatchesRig, SamplesAndTraceAreTheRigs) {
    const RenderCase& c = GetParam();
    const std::string identifier = host::narrow(c.identifier);
    std::vector<std::string> args = {"render",   identifier,
                                     "--length", std::to_string(c.length),
                                     "--block",  std::to_string(c.block),
                                     "--trace",  "trace.jsonl"};
    if (c.inputPin >= 0) {
        // The file is written through file() but named bare in the arguments, so both must refer
        // to the same directory.
        writeWav(file("in.wav"), c.input);
        args.push_back("--in");
        args.push_back(std::to_string(c.inputPin) + "=in.wav");
    }
    for (const Setting& s : c.settings) {
        args.push_back("--set");
        // Builds pin=value@position, for example 1=-3@20.
        args.push_back(std::to_string(s.pin) + "=" + s.value + "@" + std::to_string(s.at));
    }
    if (c.outputPin >= 0) {
        args.push_back("--out");
        args.push_back(std::to_string(c.outputPin) + "=out.wav");
    }
    const Result result = vkhost(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The rig gets the block size given to the command, and its input and settings are queued
    // before the run in the order the arguments list them.
    rig::Rig r(c.identifier, {.blockSize = c.block});
    if (c.inputPin >= 0) r->feedAudio(c.inputPin, c.input);
    for (const Setting& s : c.settings) applySetting(r, s);
    r.run(c.length);

    if (c.outputPin >= 0) {
        const std::vector<float>& expected = r.output(c.outputPin);
        // Only the first c.length samples are compared, so the rig's output must hold at least
        // that many.
        expectSameSamples(readWav(file("out.wav")).samples,
                          std::vector<float>(expected.begin(), expected.begin() + c.length));
    }
    std::vector<std::string> expectedLines;
    for (const host::Delivery& d : r.instance().deliveries())
        expectedLines.push_back(expectedLine(d));
    const std::string trace = readFile(file("trace.jsonl"));
    // Whole lists are compared, so a missing, extra or reordered delivery fails as surely as a
    // changed one.
    EXPECT_EQ(lines(trace), expectedLines);
    // Two traces that both lack an event would still agree, so the case names the kinds it exists
    // to show. The search is on raw text and depends on the single space after the colon.
    for (const std::string& kind : c.kindsShown) {
        EXPECT_NE(trace.find("\"kind\": \"" + kind + "\""), std::string::npos) << kind;
    }
}

// The length must be at least 1, because the first sample is written unconditionally.
std::vector<float> impulse(size_t length) {
    std::vector<float> samples(length, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// Several cases place changes inside a block: position 200 is 8 samples into a block of 32, and
// 1000 is not a multiple of 17, so the timer's run does not end on a block boundary. The intDivide
// values pair the smallest int32 with -1, whose quotient does not fit, and then with 0, both
// within the first block of 16. The lambda turns each case's name into part of the test name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modules, RenderMatchesRig,
    ::testing::Values(
        // Delay and mix inputs hold 0: the shortest tap; the tail ends with a static announcement.
        RenderCase{"combFilter",
                   L"VK_CombFlt",
                   0,
                   impulse(2000),
                   {{2, "0", 0}},
                   4,
                   12000,
                   64,
                   {"streaming", "sleep"}},
        RenderCase{"latencyReport",
                   L"VK_RepLat",
                   0,
                   ramp(500, -0.5f, 0.5f),
                   {{2, "10", 0}, {3, "1", 0}, {1, "64", 200}},
                   4,
                   1000,
                   32},
        RenderCase{"timerOneShot",
                   L"VK_DSPTimer",
                   -1,
                   {},
                   {{1, "2", 0},
                    {2, "1", 0},
                    {3, "100", 0},
                    {4, "5", 0},
                    {0, "true", 37},
                    {0, "false", 300}},
                   -1,
                   1000,
                   17},
        RenderCase{
            "audioExp", L"VK_AudioExp", 0, ramp(300, -1.0f, 1.0f), {{1, "1", 0}}, 3, 400, 64},
        RenderCase{"floatPow",
                   L"VK_FloatPow",
                   -1,
                   {},
                   {{0, "2", 0}, {1, "0.5", 10}, {1, "-3", 20}},
                   -1,
                   64,
                   64},
        RenderCase{"intDivide",
                   L"VK_IntDiv",
                   -1,
                   {},
                   {{0, "-2147483648", 0}, {1, "-1", 5}, {1, "0", 9}},
                   -1,
                   64,
                   16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
