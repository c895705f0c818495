// The audio half of render and draw: one opened instance over the options' inputs, values and
// length on the host's block loop, its outputs and trace written as the run goes.

#include "cli/audio_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "cli/audio_file.h"
#include "cli/interrupt.h"
#include "cli/module_setup.h"
#include "cli/trace_writer.h"
#include "host/module_descriptions.h"
#include "host/session.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

// An audio input from a file: streaming while the file lasts, then its last sample, static.
class FileSource final : public host::InputSource {
public:
    // Takes over the reader, so the file stays open as long as this source lives.
    explicit FileSource(std::unique_ptr<AudioFileReader> reader) : reader_(std::move(reader)) {}

    // Reports streaming changes as offsets into this block, not as run positions. After the end of
    // the file it no longer touches the reader and repeats the last sample.
    void fill(int64_t start, int32_t length, float* buffer,
              std::vector<host::StreamingChange>& changes) override {
        const int64_t got = ended_ ? 0 : reader_->read(buffer, length);
        // An empty file never reports streaming: its first block only carries the change to static
        // at offset 0.
        if (start == 0 && got > 0) changes.push_back({0, true});
        if (got > 0) last_ = buffer[got - 1];
        // A short read marks the end. A 100-sample file in blocks of 64 reads 36 in its second
        // block, so the change to static lands at offset 36. A file of exactly 128 samples ends in
        // its third block, at offset 0.
        if (!ended_ && got < length) {
            ended_ = true;
            changes.push_back({static_cast<int32_t>(got), false});
        }
        // Covers whatever the file did not fill. Until a sample has been read last_ is 0, so an
        // empty file gives silence.
        std::fill(buffer + got, buffer + length, last_);
    }

private:
    std::unique_ptr<AudioFileReader> reader_;
    bool ended_ = false;
    float last_ = 0.0f;
};

// An audio input held static at one value.
class ConstantSource final : public host::InputSource {
public:
    explicit ConstantSource(float value) : value_(value) {}

    void fill(int64_t start, int32_t length, float* buffer,
              std::vector<host::StreamingChange>& changes) override {
        // One change in the first block is enough, since the value stays static for the rest of
        // the run.
        if (start == 0) changes.push_back({0, false});
        std::fill_n(buffer, length, value_);
    }

private:
    float value_;
};

// Ties an audio output pin to its writer. Destroying it without a commit() leaves nothing under
// the output's name.
struct Output {
    int32_t pinId;
    std::unique_ptr<AudioFileWriter> writer;
};

// A --set value already encoded for its pin's type, so that a value that does not parse is
// reported before any output is opened.
struct TimedValue {
    int64_t time;
    int32_t pinId;
    std::vector<unsigned char> bytes;
};

// Percent done on a terminal's standard error, refreshed a few times a second once a run takes
// noticeably long; nothing at all when standard error is not a terminal.
class Progress {
public:
    Progress(std::string identifier, int64_t length, int32_t rate)
        : identifier_(std::move(identifier)),
          length_(length),
          rate_(rate),
          enabled_(::isatty(STDERR_FILENO) == 1),
          start_(Clock::now()),
          lastShown_(start_) {}
    ~Progress() {
        // Goes back to the start of the line and erases it, so later messages begin on an empty
        // line. Skipped when nothing was drawn.
        if (shown_) std::fputs("\r\033[K", stderr);
    }

    void update(int64_t position) {
        if (!enabled_) return;
        const auto now = Clock::now();
        // Both waits must be over: 500 ms since the start and 200 ms since the last line. As
        // lastShown_ begins equal to start_, the first line appears at the first update after half
        // a second.
        if (now - start_ < std::chrono::milliseconds(500) ||
            now - lastShown_ < std::chrono::milliseconds(200)) {
            return;
        }
        lastShown_ = now;
        shown_ = true;
        // The carriage return redraws the same line. The division needs a length of at least 1,
        // which runAudioPart's length calculation provides.
        std::fprintf(stderr, "\rvkhost %s: %3d%% (%.1f s of %.1f s)", identifier_.c_str(),
                     static_cast<int>(100 * position / length_),
                     static_cast<double>(position) / rate_, static_cast<double>(length_) / rate_);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string identifier_;
    int64_t length_;
    int32_t rate_;
    bool enabled_;
    bool shown_ = false;
    // Must stay declared before lastShown_: members are initialised in declaration order, and
    // lastShown_ is copied from this one.
    Clock::time_point start_;
    Clock::time_point lastShown_;
};

// Writes each block's outputs and trace, hands its deliveries on and, when asked, fails on an
// allocation the module's description does not allow.
class RenderHook final : public host::BlockHook {
public:
    RenderHook(host::HostedInstance& instance, std::vector<Output>& outputs, TraceWriter* trace,
               const BlockObserver& afterBlock, Progress& progress, bool checkAllocations)
        : instance_(instance),
          outputs_(outputs),
          trace_(trace),
          afterBlock_(afterBlock),
          progress_(progress),
          checkAllocations_(checkAllocations),
          allowances_(host::allowancesFor(instance.identifier())) {}

    void beforeBlock(const host::Block&) override {
        // Looks for an interrupt between blocks. The exception leaves runAudioPart before its
        // commits, so no file gets its final name.
        throwIfInterrupted();
        // A copy, because the instance's counters keep rising while the block runs.
        if (checkAllocations_) statsBefore_ = instance_.callStats();
    }

    // The order matters: the allocation check comes first so that a failing block is not written,
    // and the deliveries go to the trace and the observer before they are cleared. Trouble is
    // reported by throwing, as the return value is always true.
    bool afterBlock(const host::Block& block) override {
        if (checkAllocations_) checkAllocations(block);
        for (Output& output : outputs_) {
            output.writer->write(instance_.audioBuffer(output.pinId), block.length);
        }
        if (trace_ != nullptr) trace_->write(instance_.deliveries());
        if (afterBlock_) afterBlock_(instance_.deliveries());
        instance_.clearDeliveries();
        progress_.update(block.start + block.length);
        return true;
    }

private:
    // Compares the counters with the copy from beforeBlock, one kind of call at a time, and throws
    // at the first kind that allocated without an allowance.
    void checkAllocations(const host::Block& block) const {
        const host::CallStats& stats = instance_.callStats();
        for (size_t k = 0; k < host::kAudioCallKinds; ++k) {
            // The counters are running totals, so the difference belongs to this block: 12 before
            // and 15 after means 3 allocations.
            const uint64_t made = stats.allocations[k] - statsBefore_.allocations[k];
            const auto call = static_cast<host::AudioCall>(k);
            if (made == 0 ||
                std::find(allowances_.allocatingCalls.begin(), allowances_.allocatingCalls.end(),
                          call) != allowances_.allocatingCalls.end()) {
                continue;
            }
            throw CliError("heap allocation on the audio thread: " + std::to_string(made) + " in " +
                           host::audioCallName(call) + ", in the block at sample " +
                           std::to_string(block.start) + "; no output was written");
        }
    }

    // The references point at runAudioPart's locals and arguments, which must outlive the hook.
    host::HostedInstance& instance_;
    std::vector<Output>& outputs_;
    // Null when the run has no --trace.
    TraceWriter* trace_;
    const BlockObserver& afterBlock_;
    Progress& progress_;
    bool checkAllocations_;
    host::ModuleAllowances allowances_;
    // Filled by beforeBlock, and only when allocations are checked.
    host::CallStats statsBefore_;
};

}  // namespace

// Works in two stages. Up to the sort it checks options against the bound pins, opens the inputs
// and settles the length without creating any output. After that it opens the writers, runs the
// session and commits. Keep new checks in the first stage, so that a mistake costs nothing.
void runAudioPart(const RenderOptions& options, host::HostedInstance* instance,
                  const BlockObserver& afterBlock) {
    // Returns a copy of the pin's description, or throws with a list of the bound pins so the user
    // can pick a valid one.
    const auto pinOf = [&](int32_t pinId, const std::string& option) {
        const host::PinDescription* pin = instance->boundPin(pinId);
        if (pin == nullptr) {
            std::string bound;
            for (const auto& [id, description] : instance->boundPins()) {
                bound += (bound.empty() ? "" : ", ") + describePin(id, description);
            }
            throw UsageError(option + ": " + options.identifier + " has no pin " +
                             std::to_string(pinId) + " (its pins: " + bound + ")");
        }
        return *pin;
    };

    std::vector<TimedValue> values;
    for (const ValueSetting& setting : options.settings) {
        const std::string option = "--set " + std::to_string(setting.pinId) + "=" + setting.value;
        const host::PinDescription pin = pinOf(setting.pinId, option);
        if (!pin.isControlInput()) {
            throw UsageError(option + ": " + describePin(setting.pinId, pin) +
                             " is not a control input" +
                             (pin.isAudioInput() ? " (use --in or --const)" : ""));
        }
        // encodeValue knows only the type and the text, so its message gets the option put in
        // front here.
        try {
            values.push_back(
                {setting.time, setting.pinId, encodeValue(pin.dataType, setting.value)});
        } catch (const UsageError& e) {
            throw UsageError(option + ": " + e.what());
        }
    }

    // Shared by --const and --in, so a pin given once to each, such as --const 3=0.5 with --in
    // 3=a.wav, is refused like a plain repeat.
    std::set<int32_t> givenAudioInputs;
    const auto claimAudioInput = [&](int32_t pinId, const std::string& option) {
        const host::PinDescription pin = pinOf(pinId, option);
        if (!pin.isAudioInput()) {
            throw UsageError(option + ": " + describePin(pinId, pin) + " is not an audio input");
        }
        if (!givenAudioInputs.insert(pinId).second) {
            throw UsageError(option + ": audio input " + std::to_string(pinId) +
                             " is given more than once");
        }
    };
    for (const ConstantInput& constant : options.constants) {
        claimAudioInput(constant.pinId, "--const " + std::to_string(constant.pinId));
    }
    // This pass claims every --in pin before the next loop opens a file, so a wrong pin is
    // reported without reading standard input.
    bool fromStandardInput = false;
    for (const FileBinding& input : options.inputs) {
        const std::string option = "--in " + std::to_string(input.pinId) + "=" + input.path;
        claimAudioInput(input.pinId, option);
        if (input.path != kStandardStream) continue;
        if (fromStandardInput) throw UsageError(option + ": standard input feeds one input");
        fromStandardInput = true;
    }
    struct FileInput {
        int32_t pinId;
        std::unique_ptr<AudioFileReader> reader;
    };
    std::vector<FileInput> fileInputs;
    int64_t longestInput = 0;
    for (const FileBinding& input : options.inputs) {
        const std::string option = "--in " + std::to_string(input.pinId) + "=" + input.path;
        auto reader = std::make_unique<AudioFileReader>(input.path);
        // Samples are passed on unconverted, so a file at another rate would play at the wrong
        // speed and pitch.
        if (reader->sampleRate() != options.rate) {
            throw CliError("--in " + std::to_string(input.pinId) + "=" + input.path +
                           ": the file's sample rate is " + std::to_string(reader->sampleRate()) +
                           " Hz, the run's " + std::to_string(options.rate) + " Hz (give --rate " +
                           std::to_string(reader->sampleRate()) + " or resample the file)");
        }
        // With no known length and no option giving one, there is nothing to derive the run's
        // length from.
        if (!reader->frames() && !options.length && !options.seconds) {
            throw UsageError(option + ": a pipe's length is not known before it ends; give " +
                             "--length or --seconds");
        }
        // A pipe counts as 0 here, so only inputs of known length set the default: files of 48000
        // and 96000 samples give 96000.
        longestInput = std::max(longestInput, reader->frames().value_or(0));
        fileInputs.push_back({input.pinId, std::move(reader)});
    }
    // Covers --out and --trace together, so two of them cannot be given the same path, standard
    // output included.
    std::set<std::string> outputPaths;
    const auto claimOutputPath = [&](const std::string& path, const std::string& option) {
        if (outputPaths.insert(path).second) return;
        if (path == kStandardStream) {
            throw UsageError(option + ": standard output (-) takes one output at a time");
        }
        throw UsageError(option + ": " + path + " is given as more than one output");
    };
    for (const FileBinding& output : options.outputs) {
        const std::string option = "--out " + std::to_string(output.pinId) + "=" + output.path;
        const host::PinDescription pin = pinOf(output.pinId, option);
        if (!pin.isAudioOutput()) {
            throw UsageError(option + ": " + describePin(output.pinId, pin) +
                             " is not an audio output");
        }
        // Called only for its check. The format is looked up again below, once the length is
        // known.
        try {
            outputFormatFor(output.path);
        } catch (const UsageError& e) {
            throw UsageError("--out " + std::to_string(output.pinId) + "=" + e.what());
        }
        claimOutputPath(output.path, option);
    }
    if (!options.tracePath.empty()) {
        claimOutputPath(options.tracePath, "--trace " + options.tracePath);
    }

    // Without a length option the run takes the longest input. With no input, or only empty ones,
    // it takes options.rate samples, which is one second.
    const int64_t length = runLength(options, longestInput > 0 ? longestInput : options.rate);
    // Needed although the options were range-checked, because a length taken from an input file
    // has not been.
    if (length > kMaxLength) throw UsageError("the run's length is out of range");
    for (const FileBinding& output : options.outputs) {
        const OutputFormat& format = outputFormatFor(output.path);
        // The limit depends on the container. kMaxWavSamples, for example, comes to 1073740799
        // samples, a little over six hours at 48000 Hz.
        if (length > format.maxSamples) {
            throw UsageError("--out " + std::to_string(output.pinId) + "=" + output.path +
                             ": the run's length of " + std::to_string(length) +
                             " samples is out of range for a " + std::string(format.container) +
                             " file" + " (at most " + std::to_string(format.maxSamples) +
                             "; .w64, .rf64 and .caf hold more)");
        }
    }
    for (const TimedValue& value : values) {
        // Valid positions run from 0 to length - 1, so a run of 48000 samples takes @47999 but not
        // @48000.
        if (value.time >= length) {
            throw UsageError("--set " + std::to_string(value.pinId) + " at sample " +
                             std::to_string(value.time) + " lies beyond the run's " +
                             std::to_string(length) + " samples");
        }
    }
    // Stable, so settings for the same sample reach the session in command-line order.
    std::stable_sort(values.begin(), values.end(),
                     [](const TimedValue& a, const TimedValue& b) { return a.time < b.time; });

    // From here on files exist under temporary names; any failure removes them.
    InterruptGuard interruptGuard;
    // Declared after the interrupt guard and so destroyed before it, which keeps the guard in
    // place while uncommitted writers clean up.
    std::vector<Output> outputs;
    for (const FileBinding& output : options.outputs) {
        outputs.push_back(
            {output.pinId, std::make_unique<AudioFileWriter>(output.path, options.rate)});
    }
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) trace = std::make_unique<TraceWriter>(options.tracePath);

    Progress progress(options.identifier, length, options.rate);
    host::Session session(*instance);
    // The hook writes each block as it comes, so the session has no need to collect the outputs of
    // a long run.
    session.keepOutputs(false);
    for (const ConstantInput& constant : options.constants) {
        session.setInput(constant.pinId, std::make_unique<ConstantSource>(constant.value));
    }
    for (FileInput& input : fileInputs) {
        // The reader moves into the source, which reads the file block by block during the run.
        session.setInput(input.pinId, std::make_unique<FileSource>(std::move(input.reader)));
    }
    for (TimedValue& value : values) {
        session.setValue(value.time, value.pinId, std::move(value.bytes));
    }
    RenderHook hook(*instance, outputs, trace.get(), afterBlock, progress,
                    options.checkAllocations);
    // Must come before run(). The hook is a local passed by address, so it has to live until run()
    // returns.
    session.setHook(&hook);
    session.run(length);

    // Catches an interrupt that arrived during the last block, after the hook's final check and
    // before any file takes its name.
    throwIfInterrupted();
    for (Output& output : outputs) output.writer->commit();
    if (trace) trace->commit();
}

}  // namespace vkhost
