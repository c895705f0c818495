#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/validator.h"

namespace host::validator {

// Runs body in a forked child that writes its report to fd: the report, and how the child ended.
struct ChildOutcome {
    bool clean = false;  // exited with status 0
    std::string description;
    std::string output;
};
ChildOutcome runInChild(const std::function<void(int fd)>& body, bool quiet);

void writeAll(int fd, const std::string& text);

// A fault as one line of the protocol between parent and child, and back.
std::string faultLine(const Fault& fault);
Fault parseFault(const std::string& line);

// Runs one check in a child process: the fault it reports, none, or a crash of the child
// (described after what).
std::optional<Fault> checkInChild(const std::function<std::optional<Fault>()>& check,
                                  const std::string& what);

// Asks a child for something it prints (a probe), so that a module failing meanwhile cannot take
// the validator down; throws HostError with what when the child fails.
std::string askChild(const std::function<std::string()>& ask, const std::string& what);

// One run of many numbered units (scenarios, rounds) with a report line for each start, the
// first fault and the end; parsed back in the parent.
struct RunReport {
    int32_t lastStarted = -1;
    std::optional<std::pair<int32_t, Fault>> fault;
    bool done = false;
    int32_t units = 0;
    int64_t amount = 0;  // samples or steps
    bool crashed = false;
    std::string crash;  // how the child ended, when it did not finish
};

// The callbacks a run reports through.
struct RunReporter {
    std::function<void(int32_t unit)> started;
    std::function<void(int32_t unit, const Fault& fault)> failed;
    std::function<void(int32_t units, int64_t amount)> finished;
};
using RunBody = std::function<void(const RunReporter&)>;

// The run in a child process when isolate, else in this one.
RunReport runReported(const RunBody& body, bool isolate);

}  // namespace host::validator
