// Direct convolution with an impulse response of up to 1024 taps, given as a blob of
// little-endian floats.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/ordered_arithmetic.h"
#include "signal/short_convolver_kernels.h"
#include "signal/tail_countdown.h"

class VK_ShortConv : public MpBase2 {
public:
    static constexpr int32_t kMaxTaps = vk::kMaxConvolverTaps;

    VK_ShortConv() {
        bindPin(signalIn);
        bindPin(responseIn);
        bindPin(convolvedOut);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) {
            selectProcessRoutine(&VK_ShortConv::processConvolve);
            convolvedOut.markStreaming(true, blockOffset);
            if (signalIn.isStreaming()) {
                tail.cancel();
            } else {
                tail.start(tapCount);
            }
        }
        if (responseIn.updated()) {
            const MpBlob& blob = responseIn.getValue();
            int32_t length = blob.byteCount() / 4;
            if (blob.byteCount() > 0 && length != 0) {
                if (length > kMaxTaps) length = kMaxTaps;
                taps = blob.bytes();
            } else {
                taps = nullptr;
                length = 1;
            }
            // The pending sums start over, the window at the front.
            for (float& slot : accumulator) slot = 0.0f;
            windowStart = 0;
            tapCount = length;
            tapsHoldNaN = false;
            for (int32_t k = 0; k < length; ++k) tapsHoldNaN |= std::isnan(tap(k));
        }
    }

    void processConvolve(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = convolvedOut.getBuffer() + blockOffset;
        // The countdown ends inside this piece: convolve up to its last sample, then hold.
        const int32_t count = tail.samplesBeforeEnd(sampleCount);
        convolveRun(x, out, count);
        if (tail.countOff(count)) {
            convolvedOut.markStreaming(false, blockOffset + count - 1);
            heldValue = out[count - 1];
            convolvedOut.fill(blockOffset + count, sampleCount - count, heldValue);
            selectProcessRoutine(&VK_ShortConv::processStaticOutput);
        }
    }

    void processStaticOutput(int32_t sampleCount) {
        convolvedOut.fill(blockOffset, sampleCount, heldValue);
    }

private:
    // Taps are read in place from the blob pin's bytes, which stay put until its next value.
    const unsigned char* tapBytes() const {
        return taps != nullptr ? taps : reinterpret_cast<const unsigned char*>(&builtInTap);
    }
    float tap(int32_t k) const {
        float value;
        std::memcpy(&value, tapBytes() + 4 * k, sizeof value);
        return value;
    }

    // The scatter runs on the vector kernels. While a NaN is about (in the taps, in this piece's
    // input, or in the accumulator, which a NaN sample leaves within tapCount samples), it runs
    // here, one slot at a time, the sample's NaN before the tap's and the product's before the
    // sum's, so that the NaNs written do not depend on how the compiler arranged a vector loop.
    void convolveRun(const float* x, float* out, int32_t count) {
        bool inputHoldsNaN = false;
        for (int32_t i = 0; i < count; ++i) inputHoldsNaN |= std::isnan(x[i]);
        if (inputHoldsNaN) nanClearsIn = tapCount + count;
        if (tapsHoldNaN || nanClearsIn > 0) {
            convolveInOrder(x, out, count);
            nanClearsIn = nanClearsIn > count ? nanClearsIn - count : 0;
            return;
        }
        windowStart = vk::shortConvolverKernels().convolve(accumulator, windowStart, tapBytes(),
                                                           tapCount, x, out, count);
    }

    void convolveInOrder(const float* x, float* out, int32_t count) {
        const int32_t length = tapCount;
        for (int32_t i = 0; i < count; ++i) {
            float* pending = accumulator + windowStart;
            for (int32_t k = 0; k < length; ++k) {
                pending[k] = vk::sumInOrder(vk::productInOrder(x[i], tap(k)), pending[k]);
            }
            out[i] = pending[0];
            if (++windowStart == vk::kConvolverSlide) {
                for (int32_t k = 0; k < length; ++k) {
                    accumulator[k] = accumulator[vk::kConvolverSlide + k];
                }
                for (int32_t k = length; k < vk::kConvolverSlide + length; ++k) {
                    accumulator[k] = 0.0f;
                }
                windowStart = 0;
            }
        }
    }

    AudioInPin signalIn;
    BlobInPin responseIn;
    AudioOutPin convolvedOut;
    int32_t tapCount = 1;
    // Where the accumulator's window starts: the slot of the current output.
    int32_t windowStart = 0;
    vk::TailCountdown tail;
    float heldValue = 0.0f;
    float builtInTap = 1.0f;
    const unsigned char* taps = nullptr;
    bool tapsHoldNaN = false;
    // Samples until the accumulator is free of any NaN an input sample brought in.
    int32_t nanClearsIn = 0;
    float accumulator[kMaxTaps + vk::kConvolverSlide] = {};
};

namespace {

const bool registered =
    registerModuleClass(L"VK_ShortConv", mp::kPartAudio, &createModule<VK_ShortConv>);

}  // namespace
