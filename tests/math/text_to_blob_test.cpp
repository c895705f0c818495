// Hex text to blob: the record format, its faults, and a blob sent on every text value.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::Rig;
using Bytes = std::vector<unsigned char>;
using Values = std::vector<std::pair<int64_t, Bytes>>;

constexpr int32_t kText = 0, kBlob = 1;

struct TextCase {
    std::wstring text;
    Bytes expected;
};

std::wstring units(std::initializer_list<wchar_t> list) { return std::wstring(list); }

TEST(Text2Blob, ParsesRecordsOfTwoDigitsAndASeparator) {
    using namespace std::string_literals;
    const std::vector<TextCase> cases = {
        {L"", {}},
        {L"A", {}},
        {L" ", {}},
        {L"AB", {0xAB}},
        {L"AB ", {0xAB}},
        {L"AB C", {0xAB}},
        // The one unit after the last record is ignored, whatever it is.
        {L"AB Z", {0xAB}},
        {L"AB  ", {0xAB}},
        {L"ABC", {}},
        {L"0A  1B", {}},
        {L"0a 1b 2c", {0x0A, 0x1B, 0x2C}},
        {L"12\0"s
         L"34\0"s
         L"56",
         {0x12, 0x34, 0x56}},
        {L"12\0"s, {0x12}},
        {L"12 3G", {}},
        {L"00 00 80 3F", {0x00, 0x00, 0x80, 0x3F}},
        {L"ff FF fF", {0xFF, 0xFF, 0xFF}},
        {L"09 af AF 90", {0x09, 0xAF, 0xAF, 0x90}},
        {L"00 00 80 3F ", {0x00, 0x00, 0x80, 0x3F}},
        {L"00 00 80 3F x", {0x00, 0x00, 0x80, 0x3F}},
        // Only the last record may end with the text.
        {L"0001", {}},
        {L"00,01", {}},
        {L"00 01,", {}},
        // Digit positions: signs, prefixes, spaces and near misses of the letter rule.
        {L"-1", {}},
        {L"0x10", {}},
        {L" 1 2", {}},
        {L"1 ", {}},
        {L"G0", {}},
        {L"g0", {}},
        {L"@0", {}},
        {L"`0", {}},
        {L"0/", {}},
        {L"0:", {}},
        {L"0\0"s, {}},
        {units({0x0661, 0x0662}), {}},          // Arabic-Indic digits
        {units({0xFF21, 0xFF22}), {}},          // full-width A, B
        {units({0x00C1, 0x0031}), {}},          // A with an acute accent
        {units({0x0141, 0x0031}), {}},          // low byte a letter
        {units({0x0031, 0x0032, 0x00A0}), {}},  // no-break space is no separator
        {units({0x0031, 0x0032, 0x0120, 0x0033, 0x0034}), {}},
    };
    Rig r(L"VK_Text2Blob", {.blockSize = 64});
    for (size_t i = 0; i < cases.size(); ++i) {
        r->setText(10 + static_cast<int64_t>(i) * 10, kText, cases[i].text);
    }
    r.run(10 + static_cast<int64_t>(cases.size()) * 10);
    const Values values = r.values(kBlob);
    ASSERT_EQ(values.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i + 2].first, 10 + static_cast<int64_t>(i) * 10);
        EXPECT_EQ(values[i + 2].second, cases[i].expected);
    }
}

TEST(Text2Blob, RunStartSendsTheEmptyBlobAndTheFirstTextSendsAgain) {
    Rig r(L"VK_Text2Blob");
    r.run(64);
    // The run start's empty blob, then the blob of the host's first (empty) text.
    EXPECT_EQ(r.values(kBlob), (Values{{0, {}}, {0, {}}}));
}

TEST(Text2Blob, SendsTheBlobOnEveryTextValueEvenWhenItIsTheSame) {
    Rig r(L"VK_Text2Blob", {.blockSize = 64});
    r->setText(0, kText, L"01 02");
    r->setText(5, kText, L"01 02");
    r->setText(9, kText, L"01 02 03");
    r->setText(70, kText, L"zz");
    r->setText(80, kText, L"zz");
    r->setText(90, kText, L"01 02");
    r.run(128);
    const Values expected = {{0, {}},  {0, {1, 2}}, {5, {1, 2}}, {9, {1, 2, 3}},
                             {70, {}}, {80, {}},    {90, {1, 2}}};
    EXPECT_EQ(r.values(kBlob), expected);
}

TEST(Text2Blob, AnInvalidTextNeverLeavesAPartialBlobForTheRunStart) {
    Rig r(L"VK_Text2Blob", {.blockSize = 64});
    r->setText(0, kText, L"12 34");
    r->setText(64, kText, L"12 3G");
    r.run(128);
    r.instance().queueRunStart(0);
    r.run(64);
    EXPECT_EQ(r.values(kBlob).back(), (std::pair<int64_t, Bytes>{128, {}}));
}

TEST(Text2Blob, ALongTextMakesOneByteARecord) {
    std::wstring text;
    Bytes expected;
    const wchar_t digits[] = L"0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        if (b > 0) text += L' ';
        text += digits[b >> 4];
        text += digits[b & 15];
        expected.push_back(static_cast<unsigned char>(b));
    }
    Rig r(L"VK_Text2Blob");
    r->setText(0, kText, text);
    r.run(64);
    EXPECT_EQ(r.values(kBlob).back().second, expected);
}

TEST(Text2Blob, SleepsBetweenTextValues) {
    Rig r(L"VK_Text2Blob", {.blockSize = 64});
    r->setText(100, kText, L"7F");
    r.run(256);
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64, 128}));
    EXPECT_EQ(r.instance().blocksRun(), 2);
}

}  // namespace
