// The smallest and largest of as many audio inputs as the patch gives it, with their numbers.

#include <memory>
#include <vector>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "sdk/pin_iterator_hold.h"

class VK_MinMaxIndex : public MpBase2 {
public:
    // Binds nothing: the outputs are bound in the open step, with the inputs.
    VK_MinMaxIndex() = default;

    int32_t openInstance() override {
        const int32_t result = MpBase2::openInstance();
        bindPin(minOut);
        bindPin(minNumberOut);
        bindPin(maxOut);
        bindPin(maxNumberOut);
        selectProcessRoutine(&VK_MinMaxIndex::processMinMaxIndex);
        PinIteratorHold pins(getHost());
        int32_t position = 0;
        for (int32_t at = pins.firstPin(); at == mp::kOk; at = pins.nextPin(), ++position) {
            if (pins.pinDirection() != mp::kDirectionIn || pins.pinDataType() != mp::kTypeAudio) {
                continue;
            }
            AudioInPin& pin = *dynamicPins.emplace_back(std::make_unique<AudioInPin>());
            // Inputs take the host's id, their list position. One listed where an id is already
            // bound would never get a buffer, so it is dropped and never read.
            if (bindPin(pin, position) != 0) dynamicPins.pop_back();
        }
        readPositions.assign(dynamicPins.size(), nullptr);
        return result;
    }

    // With no inputs no pin event ever arrives, so the run start settles the outputs itself.
    void onRunStart() override {
        MpBase2::onRunStart();
        if (dynamicPins.empty()) onPinsUpdated();
    }

    void onPinsUpdated() override {
        bool anyStreaming = false;
        for (const auto& pin : dynamicPins) anyStreaming = anyStreaming || pin->isStreaming();
        minOut.markStreaming(anyStreaming);
        minNumberOut.markStreaming(anyStreaming);
        maxOut.markStreaming(anyStreaming);
        maxNumberOut.markStreaming(anyStreaming);
        allowSleep(!anyStreaming);
    }

    void processMinMaxIndex(int32_t sampleCount) {
        const size_t inputCount = dynamicPins.size();
        for (size_t j = 0; j < inputCount; ++j) {
            readPositions[j] = dynamicPins[j]->getBuffer() + blockOffset;
        }
        float* minimum = minOut.getBuffer() + blockOffset;
        float* minNumber = minNumberOut.getBuffer() + blockOffset;
        float* maximum = maxOut.getBuffer() + blockOffset;
        float* maxNumber = maxNumberOut.getBuffer() + blockOffset;
        float low = 0.0f;
        float high = 0.0f;
        int32_t lowNumber = 0;
        int32_t highNumber = 0;
        for (int32_t i = 0; i < sampleCount; ++i) {
            for (size_t j = 0; j < inputCount; ++j) {
                const float e = *readPositions[j]++;
                if (j == 0) {
                    low = high = e;
                    lowNumber = highNumber = 0;
                    continue;
                }
                // Strict: equal values keep the lower number, and a NaN never wins.
                if (e > high) {
                    high = e;
                    highNumber = static_cast<int32_t>(j);
                }
                if (e < low) {
                    low = e;
                    lowNumber = static_cast<int32_t>(j);
                }
            }
            minimum[i] = low;
            minNumber[i] = static_cast<float>(lowNumber) * 0.1f;
            maximum[i] = high;
            maxNumber[i] = static_cast<float>(highNumber) * 0.1f;
        }
    }

private:
    AudioOutPin minOut;
    AudioOutPin minNumberOut;
    AudioOutPin maxOut;
    AudioOutPin maxNumberOut;
    std::vector<std::unique_ptr<AudioInPin>> dynamicPins;
    std::vector<const float*> readPositions;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_MinMaxIndex", mp::kPartAudio, &createModule<VK_MinMaxIndex>);

}  // namespace
