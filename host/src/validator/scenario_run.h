#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session.h"
#include "host/validator.h"
#include "validator/instance_checks.h"

namespace host::validator {

// A scenario over fresh instances: the copies side by side, an instance the host never lets
// sleep, and one more under other block cuts, each checked block by block and compared.
class ScenarioRun {
public:
    ScenarioRun(const ModuleLibrary& library, const std::wstring& identifier,
                const Scenario& scenario, SharedMemoryPool& pool, ModuleAllowances allowances);
    ~ScenarioRun();

    // afterBlock, when given, sees the first copy after each block that passed its checks, with
    // the block's deliveries (they are dropped before the next block).
    using BlockObserver = std::function<std::optional<Fault>(HostedInstance&)>;
    std::optional<Fault> run(const BlockObserver& afterBlock = nullptr);

private:
    class Hook;
    // What one run let the host hear, kept until the other run has reached it.
    struct Heard {
        std::map<int32_t, std::deque<float>> samples;
        std::deque<Delivery> deliveries;
        std::map<int32_t, bool> announced;  // the last announcement of each output
        int64_t from = 0;                   // time of the first kept sample
    };

    std::unique_ptr<Session> makeSession(const std::vector<HostedInstance*>& instances);
    std::optional<Fault> afterMainBlock(const Block& block);
    std::optional<Fault> afterCutBlock(const Block& block);
    std::optional<Fault> compareCopies(const Block& block);
    std::optional<Fault> compareSleepless(const Block& block);
    void keep(InstanceChecks& checks, const Block& block, Heard& heard);
    std::optional<Fault> compareCuts();

    const Scenario& scenario_;
    ModuleAllowances allowances_;
    std::vector<std::unique_ptr<HostedInstance>> instances_;
    std::vector<std::unique_ptr<InstanceChecks>> checks_;  // copies, then the sleepless one
    std::unique_ptr<HostedInstance> cutInstance_;
    std::unique_ptr<InstanceChecks> cutChecks_;
    std::unique_ptr<Session> main_;
    std::unique_ptr<Session> cut_;
    std::unique_ptr<Hook> mainHook_;
    std::unique_ptr<Hook> cutHook_;
    size_t copies_ = 0;
    Heard heardMain_;
    Heard heardCut_;
    std::optional<Fault> fault_;
    BlockObserver observer_;
};

}  // namespace host::validator
