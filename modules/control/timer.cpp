// The sample-accurate timer: a bool trigger drives a bool output as on-delay, off-delay,
// one-shot on either edge, toggle or clock. Its routines only count samples up to the next output
// change, and it sleeps whenever no count is pending.

#include <algorithm>
#include <cstdint>

#include "control/pin_tables.h"
#include "math/sample_counts.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Pin changes are turned either into an output level set at once or into a count, which one of the
// process routines then carries across blocks. All counts share sampleCounter and periodEnd, so
// one runs at a time and starting another replaces it. The handler first clears state on a mode
// change, then converts the times, then acts on the trigger; the mode switch relies on that order.
// A count ends through comeToRest, except in clock mode, which runs until the trigger falls or the
// mode changes.
class VK_DSPTimer : public MpBase2 {
public:
    VK_DSPTimer() {
        using enum vk::timer::Pin;
        bindPin(triggerIn, kTrigger);
        bindPin(modeIn, kMode);
        bindPin(unitIn, kUnit);
        bindPin(timeAIn, kTimeA);
        bindPin(timeBIn, kTimeB);
        bindPin(output, kOutput);
    }

    int32_t openInstance() override {
        // toSamples needs this rate; without it, milliseconds would be converted with the initial
        // 0.
        sampleRate = hostSampleRate();
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        // The output keeps its level here, and a trigger that is already high does not start the
        // new mode: that takes a trigger update.
        if (modeIn.updated()) {
            riseSeen = false;
            phase = false;
            busy = false;
            sampleCounter = 0;
            periodEnd = 0;
            comeToRest();
        }
        // Converted on every pin update, even without a trigger. A running count keeps the end it
        // was started with; a new time takes effect at the next phase or start.
        delaySamples = toSamples(timeAIn.getValue());
        pulseSamples = toSamples(timeBIn.getValue());
        if (!triggerIn.updated()) return;

        const bool trigger = triggerIn.getValue();
        using enum vk::timer::Mode;
        switch (modeIn.getValue()) {
            case kOnDelay:
                if (trigger) {
                    startCount(&VK_DSPTimer::processOnDelay, delaySamples);
                } else {
                    // A trigger that falls before the delay is over cancels the count, so the
                    // output never rises for it.
                    comeToRest();
                    output.assignIfChanged(false, -1);
                }
                break;
            case kOffDelay:
                if (trigger) {
                    comeToRest();
                    output.assignIfChanged(true, -1);
                } else {
                    startCount(&VK_DSPTimer::processOffDelay, delaySamples);
                }
                break;
            case kOneShotOnRise:
                // busy spans both delay and pulse, so a trigger in that time is dropped, not
                // queued.
                if (trigger && !busy) startOneShot();
                break;
            case kOneShotOnFall:
                if (trigger) {
                    riseSeen = true;
                } else {
                    // A fall counts only after a rise seen in this mode, so an initial false
                    // starts nothing. The flag is cleared even while busy, so each fall needs its
                    // own rise.
                    if (!busy && riseSeen) startOneShot();
                    riseSeen = false;
                }
                break;
            case kToggle:
                if (trigger) {
                    output.assignIfChanged(!phase, -1);
                    phase = output.getValue();
                }
                break;
            case kClock:
                if (trigger) {
                    delaySamples = std::max(1, delaySamples);
                    pulseSamples = std::max(1, pulseSamples);
                    startCount(&VK_DSPTimer::processClock, delaySamples);
                    phase = true;
                    output.assignIfChanged(true, -1);
                } else {
                    comeToRest();
                    phase = false;
                    output.assignIfChanged(false, -1);
                }
                break;
            default:
                break;
        }
    }

    void processOnDelay(int32_t sampleCount) { finishDelay(sampleCount, true); }
    void processOffDelay(int32_t sampleCount) { finishDelay(sampleCount, false); }

    void processOneShot(int32_t sampleCount) {
        for (int32_t i = 0; i < sampleCount; ++i) {
            if (sampleCounter != periodEnd) {
                ++sampleCounter;
                continue;
            }
            if (!phase) {
                output.assignIfChanged(true, blockOffset + i);
                // The rising sample is already part of the pulse: with 3 samples the end is 2, and
                // a rise at sample 10 falls at 13. The limit of 1 is repeated because the time may
                // have been converted anew since the start; an end of -1 would not be met counting
                // up from 0.
                periodEnd = std::max(1, pulseSamples) - 1;
                sampleCounter = 0;
                phase = true;
            } else {
                output.assignIfChanged(false, blockOffset + i);
                phase = false;
                busy = false;
                comeToRest();
                // Without this return the next sample would find the count still at its end and
                // phase false, and raise the output again.
                return;
            }
        }
    }

    void processClock(int32_t sampleCount) {
        for (int32_t i = 0; i < sampleCount; ++i) {
            if (sampleCounter != periodEnd) {
                ++sampleCounter;
                continue;
            }
            output.assignIfChanged(!phase, blockOffset + i);
            // phase still holds the old level here: after a high part comes a low one lasting
            // pulseSamples, after a low part a high one lasting delaySamples.
            periodEnd = std::max(1, phase ? pulseSamples : delaySamples);
            phase = !phase;
            // Starts at 1 because the switching sample belongs to the new part; an end of 1 thus
            // switches on every sample, and an end of 0 would be missed.
            sampleCounter = 1;
        }
    }

private:
    int32_t toSamples(int32_t time) const {
        if (unitIn.getValue() != vk::timer::kMilliseconds) return std::max(0, time);
        return vk::millisecondsToSamples(static_cast<float>(time), sampleRate);
    }

    // Ends whatever count runs; the output keeps its level.
    void comeToRest() {
        selectProcessRoutine(&VK_DSPTimer::idleRoutine);
        allowSleep(true);
    }

    void startCount(void (VK_DSPTimer::*routine)(int32_t), int32_t end) {
        selectProcessRoutine(routine);
        allowSleep(false);
        sampleCounter = 0;
        periodEnd = end;
    }

    void startOneShot() {
        startCount(&VK_DSPTimer::processOneShot, delaySamples);
        pulseSamples = std::max(1, pulseSamples);
        phase = false;
        busy = true;
    }

    void finishDelay(int32_t sampleCount, bool level) {
        for (int32_t i = 0; i < sampleCount; ++i) {
            // Compared before counting: a delay of 3 changes the output at the fourth sample
            // processed, a delay of 0 at the first.
            if (sampleCounter == periodEnd) {
                output.assignIfChanged(level, blockOffset + i);
                comeToRest();
                return;
            }
            ++sampleCounter;
        }
    }

    BoolInPin triggerIn;
    ListInPin modeIn;
    ListInPin unitIn;
    IntInPin timeAIn;
    IntInPin timeBIn;
    BoolOutPin output;

    float sampleRate = 0.0f;
    int32_t delaySamples = 0;
    int32_t pulseSamples = 0;
    int32_t sampleCounter = 0;
    int32_t periodEnd = 0;
    // In one-shot modes true while the pulse is high and false during the delay; in toggle and
    // clock modes the current output level.
    bool phase = false;
    bool busy = false;
    bool riseSeen = false;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_DSPTimer", mp::kPartAudio, &createModule<VK_DSPTimer>);
    return true;
}();

}  // namespace
