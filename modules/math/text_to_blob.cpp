// Hex text to bytes: records of two hex digits and a separator (space or NUL), the last separator
// optional. Any fault in the text gives the empty blob; no partial blob is ever sent.

#include <string>
#include <vector>

#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// The value of a hex digit unit, or -1. Letters are matched with bit 5 cleared, so either case
// counts; no unit above 0x7F can match.
int hexDigitValue(wchar_t unit) {
    const auto code = static_cast<uint32_t>(unit);
    if (code >= 0x30 && code <= 0x39) return static_cast<int>(code - 0x30);
    const uint32_t upper = code & ~0x20u;
    if (upper >= 0x41 && upper <= 0x46) return static_cast<int>(upper - 0x41 + 10);
    return -1;
}

}  // namespace

class VK_Text2Blob : public MpBase2 {
public:
    VK_Text2Blob() {
        bindPin(textIn);
        bindPin(blobOut);
    }

    // Every value of the text sends the blob, the same one again included.
    void onPinsUpdated() override {
        const std::wstring& text = textIn.getValue();
        const size_t length = text.size();
        if (length >= 2) {
            const size_t count = (length + 1) / 3;
            std::vector<unsigned char> bytes(count, 0);
            if (parseRecords(text, bytes)) {
                MpBlob& blob = blobOut.mutableValue();
                blob.assignBytes(static_cast<int32_t>(count), bytes.data());
                blobOut.transmitValue(blob.byteCount(), blob.bytes(), -1);
                return;
            }
        }
        MpBlob& blob = blobOut.mutableValue();
        blob.assignBytes(0, nullptr);
        blobOut.transmitValue(0, blob.bytes(), -1);
    }

private:
    // Fills bytes from the records; false at the first unit that breaks the format.
    static bool parseRecords(const std::wstring& text, std::vector<unsigned char>& bytes) {
        const size_t length = text.size();
        for (size_t k = 0; k < bytes.size(); ++k) {
            const size_t start = 3 * k;
            const int high = hexDigitValue(text[start]);
            const int low = hexDigitValue(text[start + 1]);
            if (high < 0 || low < 0) return false;
            bytes[k] = static_cast<unsigned char>(16 * high + low);
            // The last record may end with the text itself, which counts as a NUL.
            const wchar_t separator = start + 2 < length ? text[start + 2] : L'\0';
            if (separator != L' ' && separator != L'\0') return false;
        }
        return true;
    }

    StringInPin textIn;
    BlobOutPin blobOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Text2Blob", mp::kPartAudio, &createModule<VK_Text2Blob>);
    return true;
}();

}  // namespace
