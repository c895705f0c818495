// Colour texts, the colour table and the pixel packers of the drawing halves.

#include "display/colours.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "sdk/colour_table.h"

namespace {

using namespace vk::display;

TEST(ColourTable, MatchesTheSrgbTransferFunctionAtBothBranches) {
    struct Row {
        int index;
        uint32_t bits;
    };
    // 10 lies on the linear branch, 11 on the power branch; 255 rounds just above 1.
    const Row rows[] = {{0, 0x00000000u},   {10, 0x3B46EB61u},  {11, 0x3B5B518Fu},
                        {112, 0x3E25EB09u}, {192, 0x3F06F105u}, {255, 0x3F800001u}};
    for (const Row& row : rows) {
        EXPECT_EQ(std::bit_cast<uint32_t>(mp_gui::colourTable()[row.index]), row.bits)
            << "entry " << row.index;
    }
    // The rows pin six entries; strict growth over all 256 catches a swapped or repeated entry
    // among the rest.
    for (int i = 1; i < 256; ++i) EXPECT_LT(mp_gui::colourTable()[i - 1], mp_gui::colourTable()[i]);
}

TEST(ColourText, ReadsLikeA32BitWcstoulInBase16) {
    struct Row {
        const wchar_t* text;
        uint32_t value;
    };
    // Reading stops at the first character that is no hex digit, so 12G4 gives 12. Nine
    // significant digits overflow to FFFFFFFF even after a minus, but leading zeros don't count
    // towards them. A negative value that fits wraps modulo 2^32: -FF is 2^32 - 255 = FFFFFF01.
    const Row rows[] = {
        {L"FF00FFC0", 0xFF00FFC0u},
        {L"ff00ffc0", 0xFF00FFC0u},
        {L"0xFF00FFC0", 0xFF00FFC0u},
        {L"0XfF00fFc0", 0xFF00FFC0u},
        {L" \t\nFF00FFC0", 0xFF00FFC0u},
        {L"+FF00FFC0", 0xFF00FFC0u},
        {L"80000000 trailing", 0x80000000u},
        {L"12G4", 0x12u},
        {L"#FF00FF", 0u},
        {L"GFFFFFFF", 0u},
        {L"0x", 0u},
        {L"0xG1", 0u},
        {L"-", 0u},
        {L"", 0u},
        {L"1FF00FFC0", 0xFFFFFFFFu},
        {L"-1FF00FFC0", 0xFFFFFFFFu},
        {L"000000000000FF00FFC0", 0xFF00FFC0u},
        {L"-1", 0xFFFFFFFFu},
        {L"-FF", 0xFFFFFF01u},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(readColourText(row.text), row.value) << std::wstring(row.text).size();
    }
}

TEST(ColourText, BrushFormGoesThroughTheTablePixelFormDoesNot) {
    const Colour brush = brushColour(0xFF00FFC0u);
    EXPECT_EQ(brush.r, 0.0f);
    EXPECT_EQ(brush.g, mp_gui::colourTable()[255]);
    EXPECT_EQ(brush.b, mp_gui::colourTable()[192]);
    // Alpha does not go through the table: entry 255 is 0x3F800001, so a looked-up alpha would not
    // equal 1.0f.
    EXPECT_EQ(brush.a, 1.0f);
    const Colour pixel = pixelColour(0xFF00FFC0u);
    EXPECT_EQ(pixel.r, 0.0f);
    EXPECT_EQ(pixel.g, 1.0f);
    EXPECT_EQ(pixel.b, 192.0f / 255.0f);
    EXPECT_EQ(pixel.a, 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(brushColour(0x40000000u).a), 0x3E808081u);
    // One unit above 192.0f / 255.0f, which is 0x3F40C0C1. Multiplying 192 by the float nearest
    // 1/255 gives this value, so a plain division in the brush form would fail here.
    EXPECT_EQ(std::bit_cast<uint32_t>(brushColour(0xC0604040u).a), 0x3F40C0C2u);
    const Colour half = pixelColour(0x80000000u);
    EXPECT_FLOAT_EQ(half.a, 0.50196081f);
    EXPECT_EQ(packARGB(half.a, half.r, half.g, half.b), 0x80000000u);
}

TEST(ColourText, AnEmptyPinGivesTheDefault) {
    StringGuiPin pin;
    const Colour fallback{0.1f, 0.2f, 0.3f, 0.4f};
    Colour c = parseColourPin(pin, fallback, false);
    EXPECT_EQ(c.r, 0.1f);
    EXPECT_EQ(c.a, 0.4f);
    // The fallback is for an empty pin. Text that can't be read counts as 0, which is transparent
    // black.
    pin.setValue(L"#123");
    c = parseColourPin(pin, fallback, true);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.a, 0.0f);
}

TEST(PixelPacking, PremultipliesWithAShiftAndPlacesBytesByCode) {
    struct Row {
        // From the top byte down, code 1 packs A B G R, code 2 R G B A and code 0 B G R A. Code 3
        // and the two codes outside 0 to 3 pack A R G B.
        int32_t code;
        uint32_t word;
    };
    // alpha 1, r 1, g 0.5, b 0: a8 255, r' 254, g' 126, b' 0.
    const Row rows[] = {{1, 0xFF007EFEu}, {2, 0xFE7E00FFu},  {0, 0x007EFEFFu},
                        {3, 0xFFFE7E00u}, {-1, 0xFFFE7E00u}, {99, 0xFFFE7E00u}};
    for (const Row& row : rows) {
        EXPECT_EQ(choosePacker(row.code)(1.0f, 1.0f, 0.5f, 0.0f), row.word) << "code " << row.code;
        // Premultiplying by alpha 0 clears the colour bytes too, so the word equals that of an
        // untouched pixel.
        EXPECT_EQ(choosePacker(row.code)(0.0f, 1.0f, 1.0f, 1.0f), 0u) << "code " << row.code;
    }
    // Half alpha: a8 127, every channel (255 × 127) >> 8 = 126.
    EXPECT_EQ(packARGB(0.5f, 1.0f, 1.0f, 1.0f), 0x7F7E7E7Eu);
    // Out-of-range inputs stay inside their byte.
    EXPECT_EQ(packARGB(2.0f, 2.0f, -1.0f, 0.0f), 0xFFFE0000u);
}

TEST(PixelPacking, WordsAreStoredLittleEndian) {
    uint8_t pixels[8] = {};
    // The second argument counts pixels of four bytes, so index 1 fills bytes 4 to 7 and leaves
    // byte 0 alone.
    storePixel(pixels, 1, 0x11223344u);
    EXPECT_EQ(pixels[4], 0x44);
    EXPECT_EQ(pixels[5], 0x33);
    EXPECT_EQ(pixels[6], 0x22);
    EXPECT_EQ(pixels[7], 0x11);
    EXPECT_EQ(pixels[0], 0);
}

}  // namespace
