#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/hosted_instance.h"
#include "host/session.h"
#include "host/validator.h"

namespace host::validator {

// A NaN no module computes: every output holds it before each call, so that a sample left
// holding it was never written.
inline constexpr uint32_t kUnwrittenPattern = 0x7FA5A5A5u;

// The per-block checks of one instance, and what the host saw of its outputs.
class InstanceChecks {
public:
    struct Options {
        bool checkStaticTruth = true;
        bool checkSleepRequests = true;
        // Samples before this time have ordinary inputs only, where a non-finite output counts.
        int64_t ordinaryUntil = 0;
    };
    InstanceChecks(HostedInstance& instance, const ModuleAllowances& allowances, Options options);

    // Before the block's calls: fills the outputs with the unwritten pattern when the module will
    // run, and keeps what the checks compare against.
    void before();
    // After the block: the first fault it shows, if any.
    std::optional<Fault> after(const Block& block);

    HostedInstance& instance() { return instance_; }
    bool ran() const { return ran_; }
    // The block's samples of an output as the host sees them: what the module wrote, or while it
    // sleeps the last sample it wrote.
    const std::vector<float>& heard(int32_t pinId) const { return outputs_.at(pinId).heard; }
    const std::vector<int32_t>& outputIds() const { return outputIds_; }
    // Whether an output is announced static.
    bool isHeld(int32_t pinId) const;
    // The deliveries of the block, sleep requests included.
    const std::vector<Delivery>& delivered() const { return instance_.deliveries(); }

private:
    struct Output {
        enum class State { unknown, streaming, held };
        State state = State::unknown;
        bool heldKnown = false;
        bool everWritten = false;
        uint32_t heldBits = 0;
        float last = 0.0f;
        std::vector<float> heard;
        std::vector<Delivery> pending;  // announcements for the next block's first sample
    };

    std::optional<Fault> checkBuffers(const Block& block);
    std::optional<Fault> checkAllocations();
    std::optional<Fault> checkDeliveries(const Block& block);
    std::optional<Fault> followOutputs(const Block& block);

    HostedInstance& instance_;
    const ModuleAllowances& allowances_;
    Options options_;
    std::vector<int32_t> outputIds_;
    std::map<int32_t, Output> outputs_;
    std::map<int32_t, std::vector<float>> saved_;
    CallStats statsBefore_;
    bool willRun_ = false;
    bool ran_ = false;
    int64_t blocksRunBefore_ = 0;
    int64_t lastDeliveryTime_ = 0;
};

}  // namespace host::validator
