// The runner's shared options: value encoding by pin type and the option grammar, without a
// process in between.

#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sdk/events.h"

namespace {

using vkhost::CliError;
using vkhost::encodeValue;
using vkhost::parseRenderOptions;
using Bytes = std::vector<unsigned char>;

// Feeds literal strings and argument lists to the option parser and compares the outcome with
// exact bytes, fields or exception types. Each test builds its own input and shares no state with
// the others. Encoded values are compared as byte vectors, so expected floats pass through a bit
// copy, which tells -0 from 0 where a float comparison would not.
Bytes floatBits(float value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(CliOptions, ValuesEncodeByThePinsType) {
    struct Case {
        int32_t type;
        std::string text;
        Bytes expected;
    };
    // Integer rows are little-endian: 258 is 0x0102, hence 02 01 00 00. Text goes in as UTF-8 and
    // comes out as UTF-16 units, low byte first and with no terminator, so C3 A9 (U+00E9) becomes
    // E9 00. The four-byte row is U+1D11E: less 0x10000 it leaves 0xD11E, whose upper bits give
    // D834 and lower ten bits DD1E.
    const std::vector<Case> cases = {
        {mp::kTypeFloat, "1.5", floatBits(1.5f)},
        {mp::kTypeFloat, "-0", floatBits(-0.0f)},
        {mp::kTypeFloat, "0.1", floatBits(0.1f)},
        {mp::kTypeFloat, "1e-45", floatBits(std::numeric_limits<float>::denorm_min())},
        {mp::kTypeFloat, "-inf", floatBits(-std::numeric_limits<float>::infinity())},
        {mp::kTypeFloat, "Infinity", floatBits(std::numeric_limits<float>::infinity())},
        {mp::kTypeFloat, "3.4028235e38", floatBits(std::numeric_limits<float>::max())},
        {mp::kTypeFloat, "-3.4028235e38", floatBits(-std::numeric_limits<float>::max())},
        // Below the smallest subnormal a number rounds to zero, as any decimal rounds.
        {mp::kTypeFloat, "1e-50", floatBits(0.0f)},
        {mp::kTypeInt, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
        {mp::kTypeInt, "2147483647", {0xFF, 0xFF, 0xFF, 0x7F}},
        {mp::kTypeInt, "-2147483648", {0x00, 0x00, 0x00, 0x80}},
        {mp::kTypeList, "258", {0x02, 0x01, 0x00, 0x00}},
        {mp::kTypeBool, "true", {1}},
        {mp::kTypeBool, "1", {1}},
        {mp::kTypeBool, "false", {0}},
        {mp::kTypeBool, "0", {0}},
        {mp::kTypeText, "", {}},
        {mp::kTypeText, "A\xC3\xA9", {'A', 0, 0xE9, 0}},
        // Outside the basic plane: a surrogate pair of UTF-16 units.
        {mp::kTypeText, "\xF0\x9D\x84\x9E", {0x34, 0xD8, 0x1E, 0xDD}},
        {mp::kTypeBlob, "", {}},
        {mp::kTypeBlob, "00aFFf10", {0x00, 0xAF, 0xFF, 0x10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeValue(c.type, c.text), c.expected)
            << vkhost::dataTypeName(c.type) << " \"" << c.text << "\"";
    }
    // NaN has many bit patterns, so no exact bytes are expected; the encoded bytes are copied back
    // into a float and only its being NaN is checked.
    EXPECT_TRUE(std::isnan([] {
        float value = 0.0f;
        std::memcpy(&value, encodeValue(mp::kTypeFloat, "nan").data(), 4);
        return value;
    }()));
}

TEST(CliOptions, ValuesThatDoNotParseAreRefused) {
    struct Case {
        int32_t type;
        std::string text;
    };
    // Too large is refused although too small rounds to zero: 0x1p128 is 2^128, just past the
    // largest float, and 2147483648 is one past the largest int32. The text rows are malformed
    // UTF-8, a lead byte with nothing after it and an overlong form of NUL. "abc" has an odd
    // number of hex digits. The MIDI and audio rows are refused even though their text looks like
    // a number.
    const std::vector<Case> cases = {
        {mp::kTypeFloat, ""},       {mp::kTypeFloat, "1.5x"},  {mp::kTypeFloat, " 1"},
        {mp::kTypeFloat, "1e99"},   {mp::kTypeFloat, "-1e39"}, {mp::kTypeFloat, "0x1p128"},
        {mp::kTypeFloat, "3.5e38"}, {mp::kTypeInt, "1.0"},     {mp::kTypeInt, "2147483648"},
        {mp::kTypeInt, "0x10"},     {mp::kTypeList, ""},       {mp::kTypeBool, "yes"},
        {mp::kTypeBool, "True"},    {mp::kTypeText, "\xC3"},   {mp::kTypeText, "\xC0\x80"},
        {mp::kTypeBlob, "abc"},     {mp::kTypeBlob, "0g"},     {mp::kTypeBlob, "0x00"},
        {mp::kTypeMidi, "90"},      {mp::kTypeAudio, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(encodeValue(c.type, c.text), CliError)
            << vkhost::dataTypeName(c.type) << " \"" << c.text << "\"";
    }
}

// The pin ends at the first = and the position starts after the last @, so 3=a@b@17 is value a@b
// at 17 and 4=x=y@0 is value x=y at 0. With no @ the position is 0. Both spellings, --set V and
// --set=V, add to one list in the order given.
TEST(CliOptions, SetTakesThePositionAfterTheLastAt) {
    const auto options = parseRenderOptions(
        {"VK_X", "--set", "1=2", "--set=3=a@b@17", "--set", "4=x=y@0", "--set", "5=-1@9"});
    ASSERT_EQ(options.settings.size(), 4u);
    EXPECT_EQ(options.identifier, "VK_X");
    EXPECT_EQ(options.settings[0].pinId, 1);
    EXPECT_EQ(options.settings[0].value, "2");
    EXPECT_EQ(options.settings[0].time, 0);
    EXPECT_EQ(options.settings[1].value, "a@b");
    EXPECT_EQ(options.settings[1].time, 17);
    EXPECT_EQ(options.settings[2].value, "x=y");
    EXPECT_EQ(options.settings[3].value, "-1");
    EXPECT_EQ(options.settings[3].time, 9);
}

// A count suffix repeats the pin, and a second --extra appends to the first: 2 + 1 + 1 gives four
// entries. The x inside "text" must not be read as a count separator, and a number in place of a
// type name, as in 99x1, is kept as the type code.
TEST(CliOptions, ExtraPinsExpandCountsAndAcceptCodes) {
    const auto options = parseRenderOptions({"--extra", "in:audiox2,out:text", "--extra=in:99x1"});
    const std::vector<host::PinDescription> expected = {
        {mp::kDirectionIn, mp::kTypeAudio},
        {mp::kDirectionIn, mp::kTypeAudio},
        {mp::kDirectionOut, mp::kTypeText},
        {mp::kDirectionIn, 99},
    };
    EXPECT_EQ(options.extraPins, expected);
    // In turn: an empty item after the comma, a count that is too large, and a count with no type
    // before it.
    EXPECT_THROW(parseRenderOptions({"--extra", "in:audio,"}), CliError);
    EXPECT_THROW(parseRenderOptions({"--extra", "in:audiox5000"}), CliError);
    EXPECT_THROW(parseRenderOptions({"--extra", "in:x2"}), CliError);
}

TEST(CliOptions, ConstantsAndNumbersKeepTheirRange) {
    // 1e99 would fit a double but is still refused for a constant, while an infinity that is
    // spelled out is accepted.
    EXPECT_THROW(parseRenderOptions({"--const", "0=1e99"}), vkhost::UsageError);
    EXPECT_TRUE(std::isinf(parseRenderOptions({"--const", "0=-inf"}).constants[0].value));
    EXPECT_EQ(vkhost::parseUnsigned("18446744073709551615", "seed"), UINT64_MAX);
    // Above 2^53 a double would lose the last bit.
    EXPECT_EQ(vkhost::parseUnsigned("9007199254740993", "seed"), 9007199254740993u);
    // strtoull would take "-1", "+1" and " 1", wrapping the first to the maximum, so these rows
    // hold the parser to bare digits. The last row is 2^64, one more than the largest value
    // accepted above.
    for (const std::string text : {"", "-1", "+1", " 1", "1.0", "1e3", "18446744073709551616"}) {
        EXPECT_THROW(vkhost::parseUnsigned(text, "seed"), vkhost::UsageError) << text;
    }
}

TEST(CliOptions, EveryCommandSharesOneGrammar) {
    // The false marks an option that takes no value; --seed leaves it out and needs one.
    // Positionals may stand between options and keep their order, and -h sets the help flag
    // without being listed in the table or counted among the options.
    constexpr vkhost::OptionSpec specs[] = {{"--seed"}, {"--list", false}};
    const auto line = vkhost::splitCommandLine({"a", "--seed=3", "--list", "b", "-h"}, specs);
    EXPECT_EQ(line.positionals, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(line.options.size(), 2u);
    EXPECT_EQ(line.options[0].value, "3");
    EXPECT_EQ(line.options[1].name, "--list");
    EXPECT_TRUE(line.help);
    // The three refusals are a value given to a flag, a missing value, and a name that is not in
    // the table.
    EXPECT_THROW(vkhost::splitCommandLine({"--list=1"}, specs), vkhost::UsageError);
    EXPECT_THROW(vkhost::splitCommandLine({"--seed"}, specs), vkhost::UsageError);
    EXPECT_THROW(vkhost::splitCommandLine({"--rate", "1"}, specs), vkhost::UsageError);
}

TEST(CliOptions, DefaultsAndLength) {
    const auto defaults = parseRenderOptions({"VK_X"});
    EXPECT_EQ(defaults.rate, 48000);
    EXPECT_EQ(defaults.block, 64);
    // The second argument is the length used when the options set neither --length nor --seconds.
    // Seconds are multiplied by the rate, 0.5 * 44100 = 22050, and a tiny positive time still
    // gives one sample: 1e-9 at the default 48000 is far below one.
    EXPECT_EQ(vkhost::runLength(defaults, 1234), 1234);
    EXPECT_EQ(vkhost::runLength(parseRenderOptions({"--seconds", "0.5", "--rate", "44100"}), 1),
              22050);
    EXPECT_EQ(vkhost::runLength(parseRenderOptions({"--seconds", "1e-9"}), 7), 1);
    EXPECT_EQ(vkhost::runLength(parseRenderOptions({"--length=99"}), 7), 99);
    EXPECT_THROW(parseRenderOptions({"VK_X", "VK_Y"}), CliError);
    EXPECT_THROW(parseRenderOptions({"-x"}), CliError);
    // --rate parses in the calls above, but is refused when {"--module"} is passed as the second
    // argument.
    EXPECT_THROW(parseRenderOptions({"--rate", "48000"}, {"--module"}), CliError);
}

}  // namespace
