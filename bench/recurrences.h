/*
 * Runs minimal versions of several audio recurrences, one 64-sample block per run() call, as
 * timing references. Each class takes its input pointers from the module it is built on, by pin
 * id, and must not outlive that module's buffers. run() loads the state into locals, loops, stores
 * it back and finally calls keep() so that the output counts as used. State therefore continues
 * across blocks, and the calls must follow one another on the same object.
 */
#pragma once

// The per-sample rules of the modules with running state, written as plain loops with their state
// in locals over the module's own input buffers: the cost of the recurrence itself, which the
// module is measured against. Each keeps its state from block to block, as the module does.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int32_t kBlock = 64;

// The reference's output, kept from being optimised away.
class Sink {
protected:
    // Called at the end of each run(); without it the compiler could drop the stores to out, and
    // much of the loop with them.
    void keep() {
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    float out[kBlock] = {};
};

class DcBlockerRecurrence : Sink {
public:
    template <class Module>
    explicit DcBlockerRecurrence(Module& module) : x_(module.buffer(0)) {}
    void run() {
        float y = y_;
        // A local cannot alias out or the inputs, so the compiler may hold it in a register for
        // the whole loop.
        float previous = previous_;
        for (int32_t i = 0; i < kBlock; ++i) {
            // Adds the change in input to a decaying output: a step from 0 to 1 gives 1, then
            // 0.995, then about 0.990, so a constant level dies away.
            y = pole_ * y + (x_[i] - previous);
            previous = x_[i];
            out[i] = y;
        }
        y_ = y;
        previous_ = previous;
        keep();
    }

private:
    const float* x_;
    float pole_ = 0.995f;
    float y_ = 0.0f;
    float previous_ = 0.0f;
};

// Sample and hold at a quarter of the rate, 8-bit mask quantiser.
class CrusherRecurrence : Sink {
public:
    template <class Module>
    explicit CrusherRecurrence(Module& module) : x_(module.buffer(0)) {}
    void run() {
        float phase = phase_;
        float held = held_;
        for (int32_t i = 0; i < kBlock; ++i) {
            // The phase grows by 0.25 per sample, so a new value is taken every fourth sample.
            // Subtracting 1 instead of resetting keeps any excess.
            if (phase >= 1.0f) {
                phase = phase - 1.0f;
                held = quantise(x_[i]) + offset_;
            }
            out[i] = held;
            phase = phase + step_;
        }
        phase_ = phase;
        held_ = held;
        keep();
    }

private:
    float quantise(float x) const {
        if (x <= -1.0f) return -1.0f;
        // The top level is 255 / 128 - 1 = 0.9921875, as the mask clears the lower 24 bits.
        if (x >= 1.0f) return static_cast<float>(mask_) * 0x1p-31f - 1.0f;
        // Shifts [-1, 1) onto the unsigned 32-bit range: 0 becomes 0x80000000, which survives the
        // mask and maps back to 0.
        const float scaled = (x + 1.0f) * 0x1p31f;
        uint32_t level = 0;
        // Converting a NaN to an integer is undefined, so it keeps level 0 and comes out as -1.
        if (!std::isnan(scaled)) {
            const int64_t u = static_cast<int64_t>(scaled);
            // An x just under 1 can round up to 2 in x + 1, giving 2^32, one more than 32 bits
            // hold.
            level = u > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(u);
        }
        return static_cast<float>(level & mask_) * 0x1p-31f - 1.0f;
    }

    const float* x_;
    uint32_t mask_ = 0xFF000000u;
    // Half of one quantiser step of 1 / 128, which centres the truncated levels.
    float offset_ = 0.5f / 128.0f;
    float step_ = 0.25f;
    // Starting at 1 makes the very first sample be taken.
    float phase_ = 1.0f;
    float held_ = 0.0f;
};

class IntegratorRecurrence : Sink {
public:
    template <class Module>
    explicit IntegratorRecurrence(Module& module) : x_(module.buffer(0)), k_(module.buffer(1)) {}
    void run() {
        float integral = integral_;
        for (int32_t i = 0; i < kBlock; ++i) {
            // Limits the feedback to [-1, 1], so its magnitude never amplifies the running sum.
            const float k = k_[i] < -1.0f ? -1.0f : (k_[i] > 1.0f ? 1.0f : k_[i]);
            integral = k * integral + x_[i];
            out[i] = integral;
        }
        integral_ = integral;
        keep();
    }

private:
    const float* x_;
    const float* k_;
    float integral_ = 0.0f;
};

// Moves y towards x by at most step and never past it: from 0.9 towards 1 with step 0.25 it lands
// on 1. An infinite step therefore reaches x at once.
inline float moveToward(float y, float x, float step) {
    if (x > y) {
        y = y + step;
        if (y > x) y = x;
    } else if (x < y) {
        y = y - step;
        if (y < x) y = x;
    }
    return y;
}

// Constant-time law: a new target every sample (the input is noise) sets a new step.
class GliderRecurrence : Sink {
public:
    template <class Module>
    explicit GliderRecurrence(Module& module)
        : x_(module.buffer(0)), time_(module.buffer(1)), jump_(module.buffer(3)) {}
    void run() {
        float y = y_;
        float previous = previous_;
        float step = step_;
        for (int32_t i = 0; i < kBlock; ++i) {
            const float x = x_[i];
            const float seconds = 10.0f * time_[i];
            // Without a positive time, or with the jump input at 0.5 or more, the output follows
            // the input directly. This also keeps zero out of the division below.
            if (seconds < 0.0f || seconds == 0.0f || jump_[i] >= 0.5f) {
                y = x;
            } else if (x != y) {
                // The step is fixed when the target changes, from the distance at that moment:
                // 0.48 over 0.1 s, or 4800 samples, gives 0.0001 per sample. Near or far, the
                // glide thus takes the same time.
                if (x != previous) step = std::fabs((x - y) / (seconds * sampleRate_));
                y = moveToward(y, x, step);
            }
            out[i] = y;
            previous = x;
        }
        y_ = y;
        previous_ = previous;
        step_ = step;
        keep();
    }

private:
    const float* x_;
    const float* time_;
    const float* jump_;
    float sampleRate_ = 48000.0f;
    float y_ = 0.0f;
    float previous_ = 0.0f;
    float step_ = 0.0f;
};

// Constant-rate law with rise and fall times.
class RiseFallGliderRecurrence : Sink {
public:
    template <class Module>
    explicit RiseFallGliderRecurrence(Module& module)
        : x_(module.buffer(0)),
          rise_(module.buffer(1)),
          fall_(module.buffer(2)),
          jump_(module.buffer(4)) {}
    void run() {
        float y = y_;
        for (int32_t i = 0; i < kBlock; ++i) {
            const float x = x_[i];
            float r = 10.0f * rise_[i];
            float f = 10.0f * fall_[i];
            // Jumps only when neither time is positive, or on the jump input. If just one is
            // positive, the other direction is handled by the step below.
            if ((r < 0.0f && f <= 0.0f) || (r == 0.0f && f <= 0.0f) || jump_[i] >= 0.5f) {
                y = x;
            } else {
                // A negative time becomes 0, whose step is infinite, so that direction arrives at
                // once; a negative step would move away from the target.
                if (r < 0.0f) r = 0.0f;
                if (f < 0.0f) f = 0.0f;
                // The step ignores the distance: 0.1 s gives 0.1 / 4800, about 0.0000208 per
                // sample, and 0.2 s gives half that.
                if (x != y) y = moveToward(y, x, 0.1f / ((x > y ? r : f) * sampleRate_));
            }
            out[i] = y;
        }
        y_ = y;
        keep();
    }

private:
    const float* x_;
    const float* rise_;
    const float* fall_;
    const float* jump_;
    float sampleRate_ = 48000.0f;
    float y_ = 0.0f;
};

// A delay of 2.5 samples: the allpass branch.
class FractionalDelayRecurrence : Sink {
public:
    template <class Module>
    explicit FractionalDelayRecurrence(Module& module)
        : x_(module.buffer(0)), line_(kLength, 0.0f) {}
    void run() {
        const int32_t delay = 2;
        // The allpass coefficient for a fraction of 0.5: 0.5 / 1.5, one third.
        const float a = (1.0f - 0.5f) / (1.0f + 0.5f);
        float last = last_;
        int32_t write = write_;
        float* line = line_.data();
        for (int32_t i = 0; i < kBlock; ++i) {
            // Stored before the taps are read, so delays count back from the current sample.
            line[write] = x_[i];
            int32_t tapA = write - delay;
            // Wraps around the ring: at write 1 the taps are 5000 and 4999.
            if (tapA < 0) tapA += kLength;
            int32_t tapB = tapA - 1;
            if (tapB < 0) tapB += kLength;
            // First-order allpass: the input three samples back, plus a third of the difference
            // between the one two back and the previous output.
            const float y = line[tapB] + a * (line[tapA] - last);
            out[i] = y;
            last = y;
            if (++write == kLength) write = 0;
        }
        last_ = last;
        write_ = write;
        keep();
    }

private:
    static constexpr int32_t kLength = 5001;
    const float* x_;
    std::vector<float> line_;
    float last_ = 0.0f;
    int32_t write_ = 0;
};

// A delay read per sample from its input (96 samples here), mix 0.5.
class CombRecurrence : Sink {
public:
    template <class Module>
    explicit CombRecurrence(Module& module)
        : x_(module.buffer(0)), d_(module.buffer(1)), m_(module.buffer(3)), line_(kLength, 0.0f) {}
    void run() {
        float state = state_;
        int32_t write = write_;
        int32_t quiet = quiet_;
        float* line = line_.data();
        for (int32_t i = 0; i < kBlock; ++i) {
            const float h = 10.0f * d_[i];
            int32_t delay;
            float c;
            // Written as a negation so that a NaN delay also takes the minimum of 1.
            if (!(h >= 1.0f)) {
                delay = 1;
                c = 1.0f;
            } else if (h > 5000.0f) {
                // The longest delay the ring can hold: its second tap lies 5001 samples back, in
                // the slot about to be overwritten.
                delay = 5000;
                c = 1.0f;
            } else {
                delay = static_cast<int32_t>(h);
                // The weight falls as the fraction grows: 96.25 gives a delay of 96 and c = 0.75,
                // and a whole number gives 1.
                c = 1.0f - (h - static_cast<float>(delay));
            }
            int32_t tapA = write - delay;
            if (tapA < 0) tapA += kLength;
            int32_t tapB = tapA - 1;
            if (tapB < 0) tapB += kLength;
            // Read before the new value is stored, because that value depends on it.
            const float v = line[tapB] + c * (line[tapA] - state);
            state = v;
            const float g = m_[i] < -1.0f ? -1.0f : (m_[i] > 1.0f ? 1.0f : m_[i]);
            // Blends the input with the delayed signal: 0 passes the input, 1 gives the delayed
            // signal, and 0.5 gives their mean.
            const float y = x_[i] + g * (v - x_[i]);
            out[i] = y;
            // The line stores the output, not the input, so the delayed signal feeds back.
            line[write] = y;
            if (++write == kLength) write = 0;
            // Counts samples in a row below 1e-5, up to 5000; a louder one starts the count again.
            if (std::fabs(y) < 1e-5f) {
                if (quiet < 5000) ++quiet;
            } else {
                quiet = 0;
            }
        }
        state_ = state;
        write_ = write;
        quiet_ = quiet;
        keep();
    }

private:
    static constexpr int32_t kLength = 5001;
    const float* x_;
    const float* d_;
    const float* m_;
    std::vector<float> line_;
    float state_ = 0.0f;
    int32_t write_ = 0;
    int32_t quiet_ = 0;
};

}  // namespace bench
