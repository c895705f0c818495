// Colour texts of the drawing halves, any UTF-16 units: the reading must agree with the C
// library's base-16 wcstoul held to 32 bits, and both colour forms must give channels in range
// that pack into words whose colour bytes never exceed their alpha byte.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

#include "display/colours.h"
#include "fuzz/target.h"
#include "sdk/utf16.h"

namespace {

using vk::display::Colour;

// wcstoul of a platform whose unsigned long has 32 bits.
uint32_t wcstoulOf32Bits(const wchar_t* text) {
    const wchar_t* p = text;
    while (*p != L'\0' && std::iswspace(static_cast<wint_t>(*p))) ++p;
    const bool negative = *p == L'-';
    errno = 0;
    const unsigned long long raw = std::wcstoull(text, nullptr, 16);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    const unsigned long long magnitude = negative ? 0ull - raw : raw;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto word = static_cast<uint32_t>(magnitude);
    return negative ? 0u - word : word;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

bool within(float value, float top) { return value >= 0.0f && value <= top; }

// The alpha byte's place in the word for each layout code, and the colour bytes' places.
int alphaShift(int32_t code) { return code == 1 || code >= 3 ? 24 : 0; }

// The colour table's top entry lies a rounding above 1; the packers hold channels to [0, 1].
void checkColour(const Colour& c, uint32_t argb, bool pixelForm, const std::string& where) {
    const float top = pixelForm ? 1.0f : mp_gui::linearFromByte(255);
    if (!within(c.r, top) || !within(c.g, top) || !within(c.b, top) || !within(c.a, 1.0f)) {
        fuzz::fail(where + ": a channel outside the colour range");
        return;
    }
    if ((argb >> 24) == 0 && c.a != 0.0f) fuzz::fail(where + ": alpha byte 0 gives opacity");
    for (int32_t code = 0; code <= 3; ++code) {
        const uint32_t word = vk::display::choosePacker(code)(c.a, c.r, c.g, c.b);
        const uint32_t alpha = (word >> alphaShift(code)) & 0xFF;
        for (int shift = 0; shift < 32; shift += 8) {
            if (shift == alphaShift(code)) continue;
            if (((word >> shift) & 0xFF) > alpha) {
                fuzz::fail(where + ": layout " + std::to_string(code) + " packs " + hex(word) +
                           ", a colour byte above its alpha");
            }
        }
        if (c.a == 0.0f && word != 0) fuzz::fail(where + ": zero opacity packs " + hex(word));
    }
}

void colourText(const uint8_t* data, size_t size) {
    std::wstring text;
    utf16::decodeLittleEndian(static_cast<int32_t>(size & ~size_t{1}), data, text);
    const uint32_t value = vk::display::readColourText(text.c_str());
    const uint32_t expected = wcstoulOf32Bits(text.c_str());
    if (value != expected) {
        fuzz::fail("text of " + std::to_string(text.size()) + " units reads as " + hex(value) +
                   ", wcstoul gives " + hex(expected));
    }
    StringGuiPin pin;
    pin.setValue(text);
    const Colour fallback{0.25f, 0.5f, 0.75f, 1.0f};
    for (bool pixelForm : {false, true}) {
        const std::string where = pixelForm ? "pixel form" : "brush form";
        const Colour c = vk::display::parseColourPin(pin, fallback, pixelForm);
        if (text.empty()) {
            if (c.r != fallback.r || c.g != fallback.g || c.b != fallback.b || c.a != fallback.a) {
                fuzz::fail(where + ": an empty text does not restore the default");
            }
            continue;
        }
        checkColour(c, value, pixelForm, where + " of " + hex(value));
    }
}

const bool registered = fuzz::registerTarget("colour_text", &colourText);

}  // namespace
