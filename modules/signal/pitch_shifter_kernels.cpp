// The loops of pitch_shifter_kernels.h, compiled once per vector path (see CMakeLists.txt): four
// lanes on the baseline, eight with AVX2. Each lane is rounded exactly as the same scalar
// operation, and every sum takes its terms in the order of the scalar rules.

#include "signal/pitch_shifter_kernels.h"

#include <cstdint>

#include "signal/vector_lanes.h"

#if defined(__AVX2__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

namespace vk::VK_VECTOR_PATH {

namespace {

// Sixteen cells or lags: a grain length (1.5 N) and half a window (N / 2) are whole numbers of
// them for every window.
constexpr int32_t kRun = 16;

inline uint32_t bitsOf(float v) { return __builtin_bit_cast(uint32_t, v); }
inline float fromBits(uint32_t b) { return __builtin_bit_cast(float, b); }

// The whole parts of read positions, truncated by the processor's conversion, which gives the
// lowest integer for a NaN (from a NaN ratio): its fraction is NaN all the same, and slotsOf reads
// slot 0 for it. Finite positions lie in [0, ring length].
inline WholeLanes wholeParts(Lanes f) {
#if defined(__AVX2__)
    return __builtin_bit_cast(WholeLanes, _mm256_cvttps_epi32(__builtin_bit_cast(__m256, f)));
#else
    return __builtin_bit_cast(WholeLanes, _mm_cvttps_epi32(__builtin_bit_cast(__m128, f)));
#endif
}

// The slots read: the whole part, kept within the padded ring whatever the position.
inline WholeLanes slotsOf(WholeLanes whole, int32_t ringLength) {
    whole = whole > 0 ? whole : 0;
    return whole < ringLength ? whole : ringLength;
}

// The cubic through four ring cells at fraction m, lane by lane.
inline Lanes catmullRomThrough(Lanes m, Lanes p0, Lanes p1, Lanes p2, Lanes p3) {
    const Lanes cubic =
        (m * 0.5f) * ((p1 - p2) * 3.0f + (p3 - p0)) + p0 - 2.5f * p1 + p2 + p2 - p3 * 0.5f;
    return (cubic * m + (p2 - p0) * 0.5f) * m + p1;
}

// For each lane, the four ring cells from slot - 1 on, as four vectors: one load of four cells per
// lane and a transpose, in place of sixteen (or thirty-two) single loads.
inline void neighbours(const float* ring, WholeLanes slots, Lanes& p0, Lanes& p1, Lanes& p2,
                       Lanes& p3) {
    // The slots are taken from memory one by one: cheaper than moving each out of the vector.
    uint32_t slot[kLanes];
    __builtin_memcpy(slot, &slots, sizeof slot);
    const float* before = ring - 1;
#if defined(__AVX2__)
    __m256 rows[4];
    for (int32_t i = 0; i < 4; ++i) {
        const __m128 low = _mm_loadu_ps(before + slot[i]);
        const __m128 high = _mm_loadu_ps(before + slot[i + 4]);
        rows[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    }
    const __m256 t0 = _mm256_unpacklo_ps(rows[0], rows[1]);
    const __m256 t1 = _mm256_unpackhi_ps(rows[0], rows[1]);
    const __m256 t2 = _mm256_unpacklo_ps(rows[2], rows[3]);
    const __m256 t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
    p0 = __builtin_bit_cast(Lanes, _mm256_shuffle_ps(t0, t2, 0x44));
    p1 = __builtin_bit_cast(Lanes, _mm256_shuffle_ps(t0, t2, 0xEE));
    p2 = __builtin_bit_cast(Lanes, _mm256_shuffle_ps(t1, t3, 0x44));
    p3 = __builtin_bit_cast(Lanes, _mm256_shuffle_ps(t1, t3, 0xEE));
#else
    __m128 r0 = _mm_loadu_ps(before + slot[0]);
    __m128 r1 = _mm_loadu_ps(before + slot[1]);
    __m128 r2 = _mm_loadu_ps(before + slot[2]);
    __m128 r3 = _mm_loadu_ps(before + slot[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    p0 = __builtin_bit_cast(Lanes, r0);
    p1 = __builtin_bit_cast(Lanes, r1);
    p2 = __builtin_bit_cast(Lanes, r2);
    p3 = __builtin_bit_cast(Lanes, r3);
#endif
}

// The ring's Catmull-Rom values at the read positions (count a multiple of the lanes).
void catmullRomAt(PitchRing ring, const float* positions, float* values, int32_t count) {
    for (int32_t i = 0; i < count; i += kLanes) {
        const Lanes f = loadLanes(positions + i);
        const WholeLanes o = wholeParts(f);
        const Lanes m = f - __builtin_convertvector(o, Lanes);
        Lanes p0, p1, p2, p3;
        neighbours(ring.cells, slotsOf(o, ring.ringLength), p0, p1, p2, p3);
        storeLanes(values + i, catmullRomThrough(m, p0, p1, p2, p3));
    }
}

inline float wrapped(float f, float ringLength) { return f < 0.0f ? f + ringLength : f; }

// A step from `from` ran at the granularity of its result's binade, as any later step landing in
// that binade will: it did not wrap, and its result lies at least one unit above the binade's low
// end (so the exact difference did too), with units that are normal floats.
inline bool steppedWithin(float result, bool wrap) {
    const uint32_t exponent = bitsOf(result) & 0x7F800000u;
    if (wrap || exponent < (25u << 23) || exponent == 0x7F800000u) return false;
    const float low = fromBits(exponent);
    const float unit = fromBits(exponent - (23u << 23));
    return result >= low + unit;
}

// The read positions h_0 = start, h_{m+1} = h_m - x plus the ring length when below 0, for
// m = 0 .. count - 1, given to put(m, h) one by one or to putRun(m, run, h_m, s) as
// h_{m+t} = h_m - t * s for t = 1 .. run.
//
// Within one binade [2^e, 2^(e+1)) every float is a multiple of the unit u = 2^(e-23), and a step
// that lands there rounds h - x to a multiple of u: by x rounded to a multiple of u each time,
// except where x falls exactly half way between two multiples, where rounding to even makes every
// step after the first the same. So the steps that land in one binade at least u above 2^e repeat
// one step s, and t * s and h - t * s are exact there (both whole numbers of u below 2^24 units):
// the positions of such a run come out independently of one another, with the bits of the serial
// recurrence. The step is x rounded to units (as (x + 1.5 * 2^e) - 1.5 * 2^e, where x is below
// half of 2^e) or, half way, the second of two steps taken in the binade. At a binade's edge, at
// the wrap and below 4 the steps are taken one by one.
template <class Put, class PutRun>
void stepPositions(float start, float x, float ringLength, int32_t count, Put put, PutRun putRun) {
    float previous = 0.0f;
    float current = start;
    int32_t landedInBinade = 0;
    put(0, current);
    int32_t m = 0;
    while (m + 1 < count) {
        const uint32_t exponent = bitsOf(current) & 0x7F800000u;
        float s = 0.0f;
        if (current >= 4.0f && exponent != 0x7F800000u && x < fromBits(exponent) * 0.5f) {
            const float shift = fromBits(exponent) * 1.5f;
            const float rounded = (x + shift) - shift;
            const float halfUnit = fromBits(exponent - (24u << 23));
            if (__builtin_fabsf(x - rounded) != halfUnit) s = rounded;
        }
        if (s == 0.0f && landedInBinade >= 2) s = previous - current;
        if (s > 0.0f) {
            const float floorBound = fromBits(exponent) + fromBits(exponent - (23u << 23));
            const int32_t limit = count - 1 - m;
            auto run = current >= floorBound ? static_cast<int32_t>((current - floorBound) / s) : 0;
            if (run > limit) run = limit;
            while (run > 0 && current - static_cast<float>(run) * s < floorBound) --run;
            while (run < limit && current - static_cast<float>(run + 1) * s >= floorBound) ++run;
            if (run > 0) {
                putRun(m, run, current, s);
                previous = current - static_cast<float>(run - 1) * s;
                current = current - static_cast<float>(run) * s;
                m += run;
                landedInBinade = 0;
                continue;
            }
        }
        const float difference = current - x;
        const bool wrap = difference < 0.0f;
        const float next = wrap ? difference + ringLength : difference;
        if (steppedWithin(next, wrap)) {
            const bool sameBinade = ((bitsOf(next) ^ bitsOf(current)) & 0x7F800000u) == 0;
            landedInBinade = landedInBinade > 0 && sameBinade ? landedInBinade + 1 : 1;
        } else {
            landedInBinade = 0;
        }
        previous = current;
        current = next;
        ++m;
        put(m, current);
    }
}

void readGrainLinear(PitchRing ring, int32_t start, float r, float* cells, int32_t length) {
    const auto ringLength = static_cast<float>(ring.ringLength);
    const auto first = static_cast<float>(start);
    // Cell c is step k = length - 1 - c back from the start.
    Lanes down;
    for (int32_t q = 0; q < kLanes; ++q) down[q] = static_cast<float>(-q);
    const Lanes zero = {};
    for (int32_t c = 0; c < length; c += kLanes) {
        const Lanes steps = static_cast<float>(length - 1 - c) + down;
        Lanes f = first - steps * r;
        const WholeLanes negative = f < zero;
        f = __builtin_bit_cast(Lanes, (__builtin_bit_cast(WholeLanes, f + ringLength) & negative) |
                                          (__builtin_bit_cast(WholeLanes, f) & ~negative));
        const WholeLanes j = wholeParts(f);
        const Lanes a = f - __builtin_convertvector(j, Lanes);
        const WholeLanes slot = slotsOf(j, ring.ringLength);
        Lanes next;
        Lanes here;
        for (int32_t q = 0; q < kLanes; ++q) {
            next[q] = ring.cells[slot[q] + 1];
            here[q] = ring.cells[slot[q]];
        }
        storeLanes(cells + c, a * next + (1.0f - a) * here);
    }
}

// The decimation filter over `vectors` vectors of cells from p: every cell takes its terms in the
// order a scatter from the newest step to the oldest would add them: the 15 later half steps, its
// own full step, then its own and the 14 earlier half steps.
template <int32_t vectors>
inline void decimateRun(const float* fulls, const float* halves, const float* taps, float* cells,
                        int32_t p) {
    Lanes sums[vectors] = {};
    for (int32_t j = kHalfBandTaps - 1; j >= 0; --j) {
        const float tap = taps[j];
        const float* later = halves + p + j + 1;
        for (int32_t q = 0; q < vectors; ++q) sums[q] += tap * loadLanes(later + kLanes * q);
    }
    for (int32_t q = 0; q < vectors; ++q) sums[q] += 0.5f * loadLanes(fulls + p + kLanes * q);
    for (int32_t j = 0; j < kHalfBandTaps; ++j) {
        const float tap = taps[j];
        const float* earlier = halves + p - j;
        for (int32_t q = 0; q < vectors; ++q) sums[q] += tap * loadLanes(earlier + kLanes * q);
    }
    for (int32_t q = 0; q < vectors; ++q) storeLanes(cells + p + kLanes * q, sums[q]);
}

void cubicPositions(int32_t start, float r, int32_t ringSlots, float* fulls, float* halves,
                    int32_t length) {
    const auto ringLength = static_cast<float>(ringSlots);
    const int32_t last = length - 1;
    if (r < 1.0f) {
        // Cell last - k reads the position k steps back.
        stepPositions(
            static_cast<float>(start), r, ringLength, length,
            [&](int32_t k, float f) { fulls[last - k] = f; },
            [&](int32_t k, int32_t run, float from, float s) {
                for (int32_t c = last - k - run; c < last - k; ++c) {
                    fulls[c] = from - static_cast<float>(last - k - c) * s;
                }
            });
        return;
    }
    // Twice the rate: even steps are the full steps of cells last - k, odd ones the half steps
    // between.
    stepPositions(
        static_cast<float>(start), r * 0.5f, ringLength, 2 * length,
        [&](int32_t m, float f) {
            float* steps = m % 2 == 0 ? fulls : halves;
            steps[last - m / 2] = f;
        },
        [&](int32_t m, int32_t run, float from, float s) {
            // Steps m + 1 .. m + run: the full steps among them, then the half steps.
            const int32_t end = m + run;
            for (int32_t c = last - end / 2; c <= last - (m + 2) / 2; ++c) {
                fulls[c] = from - static_cast<float>(2 * (last - c) - m) * s;
            }
            for (int32_t c = last - (end - 1) / 2; c <= last - (m + 1) / 2; ++c) {
                halves[c] = from - static_cast<float>(2 * (last - c) + 1 - m) * s;
            }
        });
}

void readGrainCubic(PitchRing ring, float r, const float* fullPositions, const float* halfPositions,
                    const float* taps, float* cells, int32_t length, PitchScratch scratch) {
    if (r < 1.0f) {
        catmullRomAt(ring, fullPositions, cells, length);
        return;
    }
    // Decimated through the half-band filter. The half steps have zero cells on both sides for
    // the terms past the grain's ends: a sum starts at +0 and so is never -0, and adding a zero
    // product leaves it as it is.
    float* fulls = scratch.fullSteps;
    float* halves = scratch.halfSteps + kHalfStepMargin;
    catmullRomAt(ring, fullPositions, fulls, length);
    catmullRomAt(ring, halfPositions, halves, length);
    for (int32_t k = 0; k < kHalfBandTaps; ++k) halves[length + k] = 0.0f;
    int32_t p = 0;
    for (; p + 2 * kRun <= length; p += 2 * kRun) {
        decimateRun<2 * kRun / kLanes>(fulls, halves, taps, cells, p);
    }
    if (p < length) decimateRun<kRun / kLanes>(fulls, halves, taps, cells, p);
}

// Runs of lags' sums advance together in registers, one strided cell at a time, so each still
// adds its terms in order.
template <int32_t vectors>
inline void sumLagRun(float* sums, const float* reference, const float* cells, int32_t half,
                      int32_t stride) {
    Lanes run[vectors] = {};
    for (int32_t m = 0; m < half; m += stride) {
        const float r = reference[m];
        const float* shifted = cells + m;
        for (int32_t q = 0; q < vectors; ++q) {
            run[q] += magnitude(r - loadLanes(shifted + kLanes * q));
        }
    }
    for (int32_t q = 0; q < vectors; ++q) storeLanes(sums + kLanes * q, run[q]);
}

int32_t findBestLag(const float* old, const float* cells, int32_t half, int32_t stride,
                    float* sums) {
    // Half a window is a whole number of sixteen-lag runs; the last lag takes one vector of lags,
    // the rest of which reads cells within the grain.
    int32_t d = 0;
    for (; d + 2 * kRun <= half; d += 2 * kRun) {
        sumLagRun<2 * kRun / kLanes>(sums + d, old + half, cells + d, half, stride);
    }
    if (d < half) sumLagRun<kRun / kLanes>(sums + d, old + half, cells + d, half, stride);
    sumLagRun<1>(sums + half, old + half, cells + half, half, stride);
    float best = __builtin_inff();
    int32_t bestLag = 0;
    for (d = 0; d <= half; ++d) {
        if (sums[d] <= best) {
            best = sums[d];
            bestLag = d;
        }
    }
    return bestLag;
}

}  // namespace

extern const PitchShifterKernels kPitchShifterKernels = {
    .readGrainLinear = &readGrainLinear,
    .cubicPositions = &cubicPositions,
    .readGrainCubic = &readGrainCubic,
    .findBestLag = &findBestLag,
};

}  // namespace vk::VK_VECTOR_PATH
