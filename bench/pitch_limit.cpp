/*
 * Fills the buffers for one grain with repeatable noise and selects the grain routine for a vector
 * path. All sizes derive from the window length, so the routine can run without any checks.
 */
#include "bench/pitch_limit.h"

#include <cstddef>

namespace bench {

namespace baseline {
// A const object has internal linkage by default; extern makes this refer to the definition
// compiled for that path.
extern const PitchGrainArithmetic kPitchGrainArithmetic;
}  // namespace baseline

namespace avx2 {
extern const PitchGrainArithmetic kPitchGrainArithmetic;
}  // namespace avx2

PitchGrainData::PitchGrainData(int32_t windowLength) : n(windowLength) {
    // One and a half windows: 32 gives 48, and so 96 read positions.
    const auto length = static_cast<size_t>(windowLength + windowLength / 2);
    uint32_t s = 0xBADC0DEu;
    // The state is captured by reference, so each array continues the sequence and differs from
    // the last.
    const auto noise = [&s](size_t count, float scale) {
        std::vector<float> v(count);
        for (float& x : v) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            x = (static_cast<float>(s) * 0x1p-32f - 0.5f) * scale;
        }
        return v;
    };
    fraction = noise(2 * length, 1.0f);
    // Moves the noise from around zero up to fractions between 0 and 1.
    for (float& f : fraction) f += 0.5f;
    p0 = noise(2 * length, 1.0f);
    p1 = noise(2 * length, 1.0f);
    p2 = noise(2 * length, 1.0f);
    p3 = noise(2 * length, 1.0f);
    values.assign(2 * length, 0.0f);
    // Fifteen zeros on each side let the filter read past both ends.
    halves.assign(length + 2 * 15, 0.0f);
    cells.assign(length, 0.0f);
    taps = noise(15, 0.2f);
    old = noise(static_cast<size_t>(windowLength), 1.0f);
    grain.assign(static_cast<size_t>(windowLength), 0.0f);
    window = noise(static_cast<size_t>(windowLength), 1.0f);
    out.assign(static_cast<size_t>(windowLength), 0.0f);
    // Lags run from 0 to half a window inclusive; the extra room takes the whole vector stored at
    // the last one.
    sums.assign(static_cast<size_t>(windowLength / 2 + 16), 0.0f);
}

PitchGrainArithmetic pitchGrainArithmetic(vk::VectorPath path) {
    return path == vk::VectorPath::avx2 ? avx2::kPitchGrainArithmetic
                                        : baseline::kPitchGrainArithmetic;
}

}  // namespace bench
