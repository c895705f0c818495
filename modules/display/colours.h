#pragma once

// Colour texts of the drawing halves and the packing of pixel colours into 32-bit words.

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>

#include "sdk/colour_table.h"
#include "sdk/drawing.h"
#include "sdk/gui.h"

namespace vk::display {

using mp_gui::Colour;

// The float nearest 1/255.
inline constexpr float kByteScale = 0.003921568859368563f;

// Reads hexadecimal text as a 32-bit unsigned value 0xAARRGGBB with the rules of a 32-bit
// wcstoul in base 16: leading white space, an optional sign, an optional 0x prefix, digits up to
// the first other character. No digits give 0, more than 32 bits give 0xFFFFFFFF, a minus sign
// negates modulo 2^32.
inline uint32_t readColourText(const wchar_t* text) {
    const wchar_t* p = text;
    while (*p != L'\0' && std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    auto digitValue = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && digitValue(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    bool overflow = false;
    bool anyDigit = false;
    for (; digitValue(*p) >= 0; ++p) {
        anyDigit = true;
        value = value * 16 + static_cast<uint64_t>(digitValue(*p));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (!anyDigit) return 0;
    if (overflow) return 0xFFFFFFFFu;
    const auto word = static_cast<uint32_t>(value);
    return negative ? 0u - word : word;
}

// The colour of a value drawn through the host's drawing objects: channels through the colour
// table.
inline Colour brushColour(uint32_t argb) {
    return {mp_gui::linearFromByte(static_cast<uint8_t>(argb >> 16)),
            mp_gui::linearFromByte(static_cast<uint8_t>(argb >> 8)),
            mp_gui::linearFromByte(static_cast<uint8_t>(argb)),
            static_cast<float>(argb >> 24) * kByteScale};
}

// The colour of a value written as pixels: plain fractions of 255.
inline Colour pixelColour(uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// An empty text restores the default; any other text is read in the colour's form.
inline Colour parseColourPin(const StringGuiPin& pin, const Colour& defaultColour, bool pixelForm) {
    if (pin.empty()) return defaultColour;
    const std::wstring text = pin.getValue();
    const uint32_t argb = readColourText(text.c_str());
    return pixelForm ? pixelColour(argb) : brushColour(argb);
}

// Truncates toward zero; values outside the int range (and NaN) give fallback.
inline int32_t truncateOr(float value, int32_t fallback) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return fallback;
    return static_cast<int32_t>(value);
}

struct PremultipliedBytes {
    uint32_t a;
    uint32_t r;
    uint32_t g;
    uint32_t b;
};

// The colour scaled by alpha with a shift by 8, so full colour at full alpha gives 254.
// Values outside [0, 1] are held to its ends, so that no byte spills into its neighbour.
inline PremultipliedBytes premultiply(float alpha, float r, float g, float b) {
    auto toByte = [](float c) {
        return static_cast<uint32_t>(std::clamp(truncateOr(c * 255.0f, 0), 0, 255));
    };
    const uint32_t a8 = toByte(alpha);
    auto channel = [a8, toByte](float c) { return (toByte(c) * a8) >> 8; };
    return {a8, channel(r), channel(g), channel(b)};
}

inline uint32_t packABGR(float alpha, float r, float g, float b) {
    const PremultipliedBytes p = premultiply(alpha, r, g, b);
    return (p.a << 24) | (p.b << 16) | (p.g << 8) | p.r;
}

inline uint32_t packRGBA(float alpha, float r, float g, float b) {
    const PremultipliedBytes p = premultiply(alpha, r, g, b);
    return (p.r << 24) | (p.g << 16) | (p.b << 8) | p.a;
}

inline uint32_t packBGRA(float alpha, float r, float g, float b) {
    const PremultipliedBytes p = premultiply(alpha, r, g, b);
    return (p.b << 24) | (p.g << 16) | (p.r << 8) | p.a;
}

inline uint32_t packARGB(float alpha, float r, float g, float b) {
    const PremultipliedBytes p = premultiply(alpha, r, g, b);
    return (p.a << 24) | (p.r << 16) | (p.g << 8) | p.b;
}

using PixelPacker = uint32_t (*)(float alpha, float r, float g, float b);

// The packer for the layout a pixel lock reports.
inline PixelPacker choosePacker(int32_t pixelFormatCode) {
    switch (pixelFormatCode) {
        case mp_gui::kPixelBytesRGBA:
            return &packABGR;
        case mp_gui::kPixelBytesABGR:
            return &packRGBA;
        case mp_gui::kPixelBytesARGB:
            return &packBGRA;
        default:
            return &packARGB;
    }
}

// Stores a packed word as a little-endian 32-bit value at a pixel index.
inline void storePixel(uint8_t* pixels, int64_t index, uint32_t word) {
    uint8_t* p = pixels + index * 4;
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
    p[3] = static_cast<uint8_t>(word >> 24);
}

}  // namespace vk::display
