/*
 * Compares an instance's state before and after each block and returns the first rule it broke.
 * before marks the outputs and saves the audio buffers, the caller runs the block, and after
 * checks buffers, allocations and deliveries before it follows the outputs. That order counts:
 * checkBuffers puts zeros where a module has not begun to write, and followOutputs relies on those
 * samples and on deliveries being in time order. Output states, pending announcements and the last
 * delivery time carry over, so the pair of calls must surround every block in sequence.
 */
#include "validator/instance_checks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sdk/events.h"
#include "validator/describe.h"
#include "validator/scenario.h"

namespace host::validator {

namespace {

// Compared as bits, since the pattern is a NaN and would not equal itself as a float. Nothing here
// writes it: the guard samples must already hold it, or checkBuffers reports a write past the end.
constexpr uint32_t kGuardPattern = 0x7FC0DEADu;

// Equal values (0 and -0 alike), or NaN for NaN.
bool sameHeld(uint32_t held, float sample) {
    const float value = std::bit_cast<float>(held);
    return value == sample || (std::isnan(sample) && std::isnan(value));
}

bool allowed(const ModuleAllowances& allowances, AudioCall call) {
    return std::find(allowances.allocatingCalls.begin(), allowances.allocatingCalls.end(), call) !=
           allowances.allocatingCalls.end();
}

}  // namespace

InstanceChecks::InstanceChecks(HostedInstance& instance, const ModuleAllowances& allowances,
                               Options options)
    : instance_(instance), allowances_(allowances), options_(options) {
    // The outputs to follow are settled here, once. isHeld answers false for any other pin, inputs
    // included.
    for (const auto& [id, pin] : instance_.boundPins()) {
        if (pin.isAudioOutput()) {
            outputIds_.push_back(id);
            outputs_[id] = {};
        }
    }
}

bool InstanceChecks::isHeld(int32_t pinId) const {
    auto it = outputs_.find(pinId);
    return it != outputs_.end() && it->second.state == Output::State::held;
}

void InstanceChecks::before() {
    willRun_ = instance_.willRun();
    const int32_t blockSize = instance_.blockSize();
    const size_t bufferSize = static_cast<size_t>(blockSize + kGuardSamples);
    // A block that does not run leaves its outputs alone, so the pattern would stay in the buffers
    // as if it were sound.
    if (willRun_) {
        for (int32_t id : outputIds_) {
            std::fill_n(instance_.audioBuffer(id), blockSize,
                        std::bit_cast<float>(kUnwrittenPattern));
        }
    }
    for (const auto& [id, pin] : instance_.boundPins()) {
        if (pin.dataType != mp::kTypeAudio) continue;
        const float* buffer = instance_.audioBuffer(id);
        // Taken after the fill, so the saved outputs hold the pattern and samples left alone past
        // the block's length compare equal. The copy reaches over the guard samples too.
        saved_[id].assign(buffer, buffer + bufferSize);
    }
    statsBefore_ = instance_.callStats();
    blocksRunBefore_ = instance_.blocksRun();
}

std::optional<Fault> InstanceChecks::after(const Block& block) {
    // willRun_ was a forecast; the change in the block count tells whether the module really ran.
    ran_ = instance_.blocksRun() != blocksRunBefore_;
    if (auto fault = checkBuffers(block)) return fault;
    if (auto fault = checkAllocations()) return fault;
    if (auto fault = checkDeliveries(block)) return fault;
    return followOutputs(block);
}

std::optional<Fault> InstanceChecks::checkBuffers(const Block& block) {
    const int32_t blockSize = instance_.blockSize();
    for (auto& [id, saved] : saved_) {
        const float* buffer = instance_.audioBuffer(id);
        const bool input = instance_.boundPin(id)->isAudioInput();
        for (int32_t i = blockSize; i < blockSize + kGuardSamples; ++i) {
            if (std::bit_cast<uint32_t>(buffer[i]) != kGuardPattern) {
                return Fault{FaultKind::writePastEnd, pinText(id) + ", guard sample " +
                                                          std::to_string(i - blockSize) +
                                                          " became " + floatText(buffer[i])};
            }
        }
        // Inputs may not change at all, nor outputs when nothing ran. After a run an output may
        // change only within the block: with a buffer of 96 and a block of 40, samples 40 to 95
        // must be as saved.
        const int32_t from = input ? 0 : (ran_ ? block.length : 0);
        for (int32_t i = from; i < blockSize; ++i) {
            // Comparing bits lets an unchanged NaN pass and catches a change from 0 to -0.
            if (std::bit_cast<uint32_t>(buffer[i]) != std::bit_cast<uint32_t>(saved[i])) {
                return Fault{input ? FaultKind::inputChanged : FaultKind::writePastBlock,
                             pinText(id) + ", sample " + std::to_string(i) + " of a block of " +
                                 std::to_string(block.length) + " went from " +
                                 floatText(saved[i]) + " to " + floatText(buffer[i])};
            }
        }
        if (input || !ran_) continue;
        Output& out = outputs_[id];
        // Until a module first writes an output (its routine chosen by a first value, at any
        // sample), the host's buffer keeps the zeros it started with.
        int32_t written = 0;
        if (!out.everWritten) {
            // Measures the untouched start. If the first write in a block of 64 falls on sample
            // 20, samples 0 to 19 become zeros and 20 to 63 must all be written.
            while (written < block.length &&
                   std::bit_cast<uint32_t>(buffer[written]) == kUnwrittenPattern) {
                ++written;
            }
            std::fill_n(instance_.audioBuffer(id), written, 0.0f);
            if (written == block.length) {
                // Nothing was written, so the pattern is cleared from the whole buffer, beyond a
                // short block as well. everWritten stays false and the next block gets the same
                // leeway.
                std::fill_n(instance_.audioBuffer(id), blockSize, 0.0f);
                continue;
            }
            out.everWritten = true;
        }
        // Once an output has been written, written stays 0 in later blocks and no gap is accepted.
        for (int32_t i = written; i < block.length; ++i) {
            if (std::bit_cast<uint32_t>(buffer[i]) == kUnwrittenPattern) {
                return Fault{FaultKind::unwrittenOutput,
                             pinText(id) + ", sample " + std::to_string(i) + " of a block of " +
                                 std::to_string(block.length) + " was not written"};
            }
        }
    }
    return std::nullopt;
}

std::optional<Fault> InstanceChecks::checkAllocations() {
    const CallStats& stats = instance_.callStats();
    for (size_t k = 0; k < kAudioCallKinds; ++k) {
        // The counters are running totals, so the difference is what this block alone allocated.
        const uint64_t made = stats.allocations[k] - statsBefore_.allocations[k];
        const auto call = static_cast<AudioCall>(k);
        if (made == 0 || allowed(allowances_, call)) continue;
        return Fault{FaultKind::allocation,
                     std::to_string(made) + " heap allocation(s) in " + audioCallName(call)};
    }
    return std::nullopt;
}

std::optional<Fault> InstanceChecks::checkDeliveries(const Block& block) {
    for (const Delivery& d : instance_.deliveries()) {
        // The host stamps sleep requests, messages and latency reports itself.
        if (d.kind != Delivery::Kind::value && d.kind != Delivery::Kind::midi &&
            d.kind != Delivery::Kind::streaming) {
            continue;
        }
        // The end itself is accepted: a block of 64 from 512 allows 512 to 576, and 577 is a
        // fault.
        if (d.time < block.start || d.time > block.start + block.length) {
            return Fault{FaultKind::deliveryOutsideBlock, describeDelivery(d) + " at position " +
                                                              std::to_string(d.time - block.start) +
                                                              " of a block of " +
                                                              std::to_string(block.length)};
        }
        // Equal times pass. One clock serves all pins and the three kinds checked, and it carries
        // on from block to block.
        if (d.time < lastDeliveryTime_) {
            return Fault{FaultKind::deliveriesOutOfOrder, describeDelivery(d) +
                                                              " came after a delivery at sample " +
                                                              std::to_string(lastDeliveryTime_)};
        }
        lastDeliveryTime_ = d.time;
    }
    return std::nullopt;
}

std::optional<Fault> InstanceChecks::followOutputs(const Block& block) {
    const int64_t end = block.start + block.length;
    for (int32_t id : outputIds_) {
        Output& out = outputs_[id];
        const float* buffer = instance_.audioBuffer(id);
        // Announcements held over from the block before go first, ahead of this block's own.
        std::vector<Delivery> announcements = std::move(out.pending);
        // A vector that has been moved from has no promised contents, so it is emptied explicitly.
        out.pending.clear();
        for (const Delivery& d : instance_.deliveries()) {
            // An announcement dated at the block's end concerns the next block's first sample, so
            // it waits in pending.
            if (d.kind != Delivery::Kind::streaming || d.pinId != id) continue;
            (d.time >= end ? out.pending : announcements).push_back(d);
        }
        out.heard.resize(static_cast<size_t>(block.length));
        size_t next = 0;
        for (int32_t i = 0; i < block.length; ++i) {
            const int64_t t = block.start + i;
            // Applied before the sample at the same time is judged; of several at one time the
            // last wins. Even a repeated static announcement forgets the held value and lets a new
            // one be taken.
            for (; next < announcements.size() && announcements[next].time <= t; ++next) {
                out.state = announcements[next].on ? Output::State::streaming : Output::State::held;
                out.heldKnown = false;
            }
            // A module that did not run is heard as its last sample repeated, and that sample is
            // not judged again.
            const float sample = ran_ ? buffer[i] : out.last;
            out.heard[static_cast<size_t>(i)] = sample;
            if (!ran_) continue;
            if (t < options_.ordinaryUntil && !allowances_.nonFiniteOnFiniteInput &&
                !std::isfinite(sample)) {
                return Fault{FaultKind::nonFiniteOutput,
                             pinText(id) + ", sample " + std::to_string(i) + " of the block is " +
                                 floatText(sample) + ", while every input so far was finite"};
            }
            if (options_.checkStaticTruth && !allowances_.staticOutputMayMove &&
                out.state == Output::State::held) {
                // The first sample after the announcement sets the value to hold. If static is
                // announced at sample 10 and that sample is 0.5, a 0.6 at sample 11 is a fault.
                if (!out.heldKnown) {
                    out.heldBits = std::bit_cast<uint32_t>(sample);
                    out.heldKnown = true;
                } else if (allowances_.samplesSettlePerPiece && sample == 0.0f) {
                    // The quiet tail the announcement fell on gives way to silence.
                    out.heldBits = std::bit_cast<uint32_t>(sample);
                } else if (!sameHeld(out.heldBits, sample)) {
                    return Fault{FaultKind::staticOutputChanged,
                                 pinText(id) + " was announced static holding " +
                                     floatText(std::bit_cast<float>(out.heldBits)) +
                                     ", but sample " + std::to_string(i) + " of the block is " +
                                     floatText(sample)};
                }
            }
        }
        // Serves a block of length 0, where the loop over samples applies nothing and a held-over
        // announcement would otherwise be lost.
        for (; next < announcements.size(); ++next) {
            out.state = announcements[next].on ? Output::State::streaming : Output::State::held;
            out.heldKnown = false;
        }
        if (ran_ && block.length > 0) out.last = buffer[block.length - 1];
    }
    if (!options_.checkSleepRequests || allowances_.sleepsWithOutputStreaming) return std::nullopt;
    // Asking to sleep with an output announced streaming freezes a changing signal: the module
    // meant to run on while asleep.
    for (const Delivery& d : instance_.deliveries()) {
        if (d.kind != Delivery::Kind::sleep) continue;
        for (int32_t id : outputIds_) {
            const Output& out = outputs_[id];
            bool streaming = out.state == Output::State::streaming;
            // An announcement waiting for the next block overrides the present state, so an output
            // that goes static exactly at the block's end does not count as streaming.
            for (const Delivery& p : out.pending) streaming = p.on;
            if (streaming) {
                return Fault{FaultKind::ranWhileAsleep,
                             "asked to sleep at sample " + std::to_string(d.time) + " while " +
                                 pinText(id) + " is announced streaming"};
            }
        }
    }
    return std::nullopt;
}

}  // namespace host::validator
