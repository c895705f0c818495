/*
 * Turns pins, values, deliveries, block layouts and whole scenarios into text for reports.
 * describeScenario is the outermost function: it builds on describeBlocks, typeName, describeValue
 * and signalName, which in turn rest on floatText and hexBytes. Nothing here keeps state, and
 * values of unexpected size or type are shown as raw bytes instead of being rejected.
 */
#include "validator/describe.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/data_types.h"
#include "sdk/events.h"
#include "sdk/utf16.h"

namespace host {

namespace validator {

std::string pinText(int32_t pinId) { return "pin " + std::to_string(pinId); }

// Nine significant digits are enough to restore any 32-bit float exactly. The bit pattern also
// tells apart NaNs with different payloads; 1.0 gives 1 (0x3F800000).
std::string floatText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08" PRIX32 ")", static_cast<double>(value),
                  std::bit_cast<uint32_t>(value));
    return text;
}

// The limit counts bytes, not characters: 30 bytes with a limit of 24 give 24 pairs and then an
// ellipsis. Empty input gives an empty string.
std::string hexBytes(const std::vector<unsigned char>& bytes, size_t limit) {
    std::string text;
    char part[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(part, sizeof part, "%02X", bytes[i]);
        if (!text.empty()) text += ' ';
        text += part;
    }
    if (bytes.size() > limit) text += " …";
    return text;
}

std::string_view typeName(int32_t dataType) {
    const DataTypeName* type = findDataType(dataType);
    return type != nullptr ? type->reportName : "?";
}

// The bytes need not fit the declared type. A float, int or list value that is not exactly four
// bytes long falls back to hex.
std::string describeValue(int32_t dataType, const std::vector<unsigned char>& bytes) {
    int32_t word = 0;
    float number = 0.0f;
    if (bytes.size() == 4) {
        // Copying with memcpy avoids reading the byte buffer through a pointer of another type,
        // which would break alignment and aliasing rules.
        std::memcpy(&word, bytes.data(), 4);
        std::memcpy(&number, bytes.data(), 4);
    }
    switch (dataType) {
        case mp::kTypeFloat:
            return bytes.size() == 4 ? floatText(number) : hexBytes(bytes);
        case mp::kTypeInt:
        case mp::kTypeList:
            return bytes.size() == 4 ? std::to_string(word) : hexBytes(bytes);
        case mp::kTypeText: {
            // An odd last byte is left out.
            std::wstring text;
            // Clearing the lowest bit rounds the size down to whole two-byte units, so 7 bytes are
            // decoded as 6.
            utf16::decodeLittleEndian(static_cast<int32_t>(bytes.size() & ~size_t{1}), bytes.data(),
                                      text);
            std::string shown;
            for (wchar_t c : text.substr(0, 60)) {
                if (c >= 0x20 && c < 0x7F) {
                    shown += static_cast<char>(c);
                } else {
                    // Room for the prefix, up to eight hex digits and the terminator, as wchar_t
                    // is 32 bits wide on some platforms.
                    char part[12];
                    std::snprintf(part, sizeof part, "\\u%04X", static_cast<unsigned>(c));
                    shown += part;
                }
            }
            std::ostringstream out;
            out << '"' << shown << (text.size() > 60 ? "…" : "") << "\" (" << text.size()
                << " units)";
            return out.str();
        }
        default:
            return std::to_string(bytes.size()) + " bytes [" + hexBytes(bytes) + "]";
    }
}

// The time comes first, then the fields that belong to the kind; the other fields of the delivery
// are not read.
std::string describeDelivery(const Delivery& d) {
    std::ostringstream out;
    out << "@" << d.time << " ";
    switch (d.kind) {
        case Delivery::Kind::value:
            out << "value " << pinText(d.pinId) << " [" << hexBytes(d.bytes) << "]";
            break;
        case Delivery::Kind::midi:
            out << "MIDI " << pinText(d.pinId) << " [" << hexBytes(d.bytes) << "]";
            break;
        case Delivery::Kind::streaming:
            out << pinText(d.pinId) << (d.on ? " streaming" : " static");
            break;
        case Delivery::Kind::sleep:
            out << "sleep";
            break;
        case Delivery::Kind::latency:
            out << "latency " << d.samples;
            break;
        case Delivery::Kind::message:
            out << "message " << d.messageId << " [" << hexBytes(d.bytes) << "]";
            break;
    }
    return out.str();
}

// An empty list means that blocks have the full block size. With size 64 and lengths 1 and 64 the
// text is "block size 64, blocks of 1 64 samples in turn".
std::string describeBlocks(int32_t blockSize, const std::vector<int32_t>& lengths) {
    std::ostringstream out;
    out << "block size " << blockSize << ", blocks of ";
    if (lengths.empty()) {
        out << "full length";
    } else {
        for (size_t i = 0; i < lengths.size(); ++i) out << (i ? " " : "") << lengths[i];
        out << " samples in turn";
    }
    return out.str();
}

namespace {

// The wording has to read well in front of a number for constant and noise, because
// describeScenario appends the level after those two.
const char* signalName(ScenarioEvent::Signal signal) {
    switch (signal) {
        case ScenarioEvent::Signal::silence:
            return "silence";
        case ScenarioEvent::Signal::constant:
            return "constant";
        case ScenarioEvent::Signal::noise:
            return "noise of level";
        case ScenarioEvent::Signal::wild:
            return "wild samples (NaN, infinities, subnormals, huge)";
    }
    return "?";
}

}  // namespace

}  // namespace validator

// Writes a summary line, optional lines for a second block layout and for extra pins, then one
// indented line per event in stored order. Each line ends in a newline, including the last.
std::string describeScenario(const Scenario& s) {
    using namespace validator;
    std::ostringstream out;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.9g", static_cast<double>(s.sampleRate));
    out << "rate " << rate << " Hz, " << describeBlocks(s.blockSize, s.blockLengths) << ", "
        << s.copies << " instances" << (s.sleepless ? " and one the host never lets sleep" : "")
        << ", " << s.length << " samples";
    char seed[32];
    // The seed is padded to 16 hex digits, so 255 prints as 00000000000000FF.
    std::snprintf(seed, sizeof seed, "%016" PRIX64, s.seed);
    out << ", input noise seed " << seed << "\n";
    // A cut block size of zero means there is no second layout to describe.
    if (s.cutBlockSize > 0) {
        out << "  again under " << describeBlocks(s.cutBlockSize, s.cutBlockLengths) << "\n";
    }
    if (!s.extraPins.empty()) {
        out << "  extra host pins:";
        for (const PinDescription& pin : s.extraPins) {
            out << " " << (pin.direction == mp::kDirectionIn ? "in" : "out") << "/"
                << typeName(pin.dataType);
        }
        out << "\n";
    }
    out << "  " << s.events.size() << " events:\n";
    for (const ScenarioEvent& e : s.events) {
        out << "    @" << e.time << " ";
        switch (e.kind) {
            case ScenarioEvent::Kind::value:
                out << "value " << pinText(e.pinId) << " (" << typeName(e.dataType)
                    << "): " << describeValue(e.dataType, e.bytes);
                break;
            case ScenarioEvent::Kind::midi:
                // MIDI events show up to 64 bytes instead of the default 24.
                out << "MIDI " << pinText(e.pinId) << ": [" << hexBytes(e.bytes, 64) << "]";
                break;
            case ScenarioEvent::Kind::runStart:
                out << "run start";
                break;
            case ScenarioEvent::Kind::guiMessage:
                // For this kind pinId is printed as the message number, so it does not go through
                // pinText.
                out << "message " << e.pinId << " from the graphical half: [" << hexBytes(e.bytes)
                    << "]";
                break;
            case ScenarioEvent::Kind::input:
                out << "audio input " << pinText(e.pinId) << " "
                    << (e.streaming ? "streaming " : "static ") << signalName(e.signal);
                // The level is printed only for these two signals; silence and wild samples are
                // fully described by their names.
                if (e.signal == ScenarioEvent::Signal::constant ||
                    e.signal == ScenarioEvent::Signal::noise) {
                    out << " " << floatText(e.level);
                }
                break;
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace host
