// Direct convolution with an impulse response of up to 1024 taps, given as a blob of
// little-endian floats.

#include <algorithm>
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
            // The sums start over from the next sample on.
            tapCount = length;
            historyEnd = length - 1;
            sinceReset = 0;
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

    // Each output is the sum, from 0, of sample × tap over the last tapCount samples since the
    // response was set, the oldest first. The sums run on the vector kernels; while a NaN is about
    // (in the taps, in this piece's input, or among the samples a sum reaches back to, which a NaN
    // sample leaves after tapCount samples), and for the outputs that reach back to the last
    // change of response, they run here, one product at a time, the sample's NaN before the tap's
    // and the product's before the sum's, so that the NaNs written do not depend on how the
    // compiler arranged a vector loop.
    void convolveRun(const float* x, float* out, int32_t count) {
        bool inputHoldsNaN = false;
        for (int32_t i = 0; i < count; ++i) inputHoldsNaN |= std::isnan(x[i]);
        if (inputHoldsNaN) nanClearsIn = tapCount + count;
        const bool inOrder = tapsHoldNaN || nanClearsIn > 0;
        nanClearsIn = nanClearsIn > count ? nanClearsIn - count : 0;
        const int32_t length = tapCount;
        for (int32_t done = 0; done < count;) {
            if (historyEnd == kHistoryLength) {
                // Back to the front with the samples the next sums reach back to.
                std::memmove(history, history + historyEnd - (length - 1),
                             sizeof(float) * static_cast<size_t>(length - 1));
                historyEnd = length - 1;
            }
            const int32_t piece = std::min(count - done, kHistoryLength - historyEnd);
            std::memcpy(history + historyEnd, x + done, sizeof(float) * static_cast<size_t>(piece));
            int32_t i = 0;
            for (; i < piece && (inOrder || sinceReset + i + 1 < length); ++i) {
                out[done + i] = orderedSum(historyEnd + i, std::min(sinceReset + i + 1, length));
            }
            if (i < piece) {
                vk::shortConvolverKernels().convolve(history + historyEnd + i - (length - 1),
                                                     tapBytes(), length, out + done + i, piece - i);
            }
            sinceReset = std::min(sinceReset + piece, length);
            historyEnd += piece;
            done += piece;
        }
    }

    // The output for the sample at history[newest], over the `reach` samples up to it.
    float orderedSum(int32_t newest, int32_t reach) const {
        float sum = 0.0f;
        for (int32_t k = reach - 1; k >= 0; --k) {
            sum = vk::sumInOrder(vk::productInOrder(history[newest - k], tap(k)), sum);
        }
        return sum;
    }

    // Room for the samples the sums reach back to and a run of new ones after them.
    static constexpr int32_t kHistoryLength = kMaxTaps - 1 + 2048;

    AudioInPin signalIn;
    BlobInPin responseIn;
    AudioOutPin convolvedOut;
    int32_t tapCount = 1;
    // The input samples, the newest at history[historyEnd − 1]; the sums reach back to the
    // sinceReset (at most tapCount) newest of them.
    float history[kHistoryLength + vk::kConvolverReadPast] = {};
    int32_t historyEnd = 0;
    int32_t sinceReset = 0;
    vk::TailCountdown tail;
    float heldValue = 0.0f;
    float builtInTap = 1.0f;
    const unsigned char* taps = nullptr;
    bool tapsHoldNaN = false;
    // Samples until no sum reaches back to a NaN an input sample brought in.
    int32_t nanClearsIn = 0;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_ShortConv", mp::kPartAudio, &createModule<VK_ShortConv>);

}  // namespace
