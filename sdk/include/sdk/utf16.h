#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text as the host and the module file pass it: UTF-16 code units, each kept in one wchar_t, which
// travel as little-endian byte pairs; texts of the host's own (paths, command lines) are UTF-8.
namespace utf16 {

// Decodes size bytes of UTF-16LE into text, reusing its storage. False, leaving text as it was,
// for a negative or odd size, or bytes missing (null data with a size).
inline bool decodeLittleEndian(int32_t size, const void* data, std::wstring& text) {
    if (size < 0 || size % 2 != 0 || (size > 0 && data == nullptr)) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t units = static_cast<size_t>(size) / 2;
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
        text[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return true;
}

// The code units as UTF-16LE bytes; a wchar_t beyond 16 bits keeps its low 16.
inline std::vector<unsigned char> encodeLittleEndian(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t unit : text) {
        const auto code = static_cast<uint32_t>(unit);
        bytes.push_back(static_cast<unsigned char>(code & 0xFF));
        bytes.push_back(static_cast<unsigned char>((code >> 8) & 0xFF));
    }
    return bytes;
}

// UTF-8 to code units: code points above U+FFFF become surrogate pairs; a byte that starts no
// complete sequence becomes U+FFFD and the decoding goes on at the next byte.
inline std::wstring fromUtf8(const std::string& text) {
    std::wstring units;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6 || (lead >> 4) == 0xE || (lead >> 3) == 0x1E) {
            length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
            code = lead & (0x7F >> length);
            bool valid = i + length <= text.size();
            for (size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next >> 6) == 0x2;
                code = (code << 6) | (next & 0x3F);
            }
            if (!valid) {
                code = 0xFFFD;
                length = 1;
            }
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return units;
}

// Code units to UTF-8: a surrogate pair becomes its code point, a lone surrogate is encoded as it
// stands.
inline std::string toUtf8(const std::wstring& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = static_cast<uint32_t>(units[i]);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size()) {
            const auto low = static_cast<uint32_t>(units[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace utf16
