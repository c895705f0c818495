// vkhost render: one audio part over input files, constants and timed values; outputs and the
// trace are written block by block, so a long run holds no more than a block of audio.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

#include "audio_file.h"
#include "audio_run.h"
#include "commands.h"
#include "interrupt.h"
#include "module_setup.h"
#include "sdk/events.h"
#include "trace_writer.h"

namespace vkhost {

namespace {

struct FileInput {
    int32_t pinId;
    std::unique_ptr<AudioFileReader> reader;
    bool ended = false;
    float last = 0.0f;
};

struct Output {
    int32_t pinId;
    std::unique_ptr<AudioFileWriter> writer;
};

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
        if (shown_) std::fputs("\r\033[K", stderr);
    }

    void update(int64_t position) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(500) ||
            now - lastShown_ < std::chrono::milliseconds(200)) {
            return;
        }
        lastShown_ = now;
        shown_ = true;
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
    Clock::time_point start_;
    Clock::time_point lastShown_;
};

bool isControlInput(const host::PinDescription& pin) {
    return pin.direction == mp::kDirectionIn && pin.dataType != mp::kTypeAudio &&
           pin.dataType != mp::kTypeMidi;
}

bool isAudio(const host::PinDescription& pin, int32_t direction) {
    return pin.direction == direction && pin.dataType == mp::kTypeAudio;
}

void printRenderHelp() {
    std::cout << "usage: vkhost render IDENTIFIER [options]\n"
                 "Runs one audio part over its inputs and writes the outputs that --out and\n"
                 "--trace name (at least one). 'vkhost list IDENTIFIER' describes the pins.\n\n"
              << renderOptionsHelp() << "\n"
              << exitStatusHelp();
}

}  // namespace

void runAudioPart(const RenderOptions& options, host::HostedInstance* instance,
                  const BlockObserver& afterBlock) {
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
        if (!isControlInput(pin)) {
            throw UsageError(option + ": " + describePin(setting.pinId, pin) +
                             " is not a control input" +
                             (isAudio(pin, mp::kDirectionIn) ? " (use --in or --const)" : ""));
        }
        try {
            values.push_back(
                {setting.time, setting.pinId, encodeValue(pin.dataType, setting.value)});
        } catch (const UsageError& e) {
            throw UsageError(option + ": " + e.what());
        }
    }

    std::set<int32_t> givenAudioInputs;
    const auto claimAudioInput = [&](int32_t pinId, const std::string& option) {
        const host::PinDescription pin = pinOf(pinId, option);
        if (!isAudio(pin, mp::kDirectionIn)) {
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
    bool fromStandardInput = false;
    for (const FileBinding& input : options.inputs) {
        const std::string option = "--in " + std::to_string(input.pinId) + "=" + input.path;
        claimAudioInput(input.pinId, option);
        if (input.path != kStandardStream) continue;
        if (fromStandardInput) throw UsageError(option + ": standard input feeds one input");
        fromStandardInput = true;
    }
    std::vector<FileInput> fileInputs;
    int64_t longestInput = 0;
    for (const FileBinding& input : options.inputs) {
        const std::string option = "--in " + std::to_string(input.pinId) + "=" + input.path;
        auto reader = std::make_unique<AudioFileReader>(input.path);
        if (reader->sampleRate() != options.rate) {
            throw CliError("--in " + std::to_string(input.pinId) + "=" + input.path +
                           ": the file's sample rate is " + std::to_string(reader->sampleRate()) +
                           " Hz, the run's " + std::to_string(options.rate) + " Hz (give --rate " +
                           std::to_string(reader->sampleRate()) + " or resample the file)");
        }
        if (!reader->frames() && !options.length && !options.seconds) {
            throw UsageError(option + ": a pipe's length is not known before it ends; give " +
                             "--length or --seconds");
        }
        longestInput = std::max(longestInput, reader->frames().value_or(0));
        fileInputs.push_back({input.pinId, std::move(reader)});
    }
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
        if (!isAudio(pin, mp::kDirectionOut)) {
            throw UsageError(option + ": " + describePin(output.pinId, pin) +
                             " is not an audio output");
        }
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

    const int64_t length = runLength(options, longestInput > 0 ? longestInput : options.rate);
    if (length > kMaxLength) throw UsageError("the run's length is out of range");
    for (const FileBinding& output : options.outputs) {
        const OutputFormat& format = outputFormatFor(output.path);
        if (length > format.maxSamples) {
            throw UsageError("--out " + std::to_string(output.pinId) + "=" + output.path +
                             ": the run's length of " + std::to_string(length) +
                             " samples is out of range for a " + std::string(format.container) +
                             " file" + " (at most " + std::to_string(format.maxSamples) +
                             "; .w64, .rf64 and .caf hold more)");
        }
    }
    for (const TimedValue& value : values) {
        if (value.time >= length) {
            throw UsageError("--set " + std::to_string(value.pinId) + " at sample " +
                             std::to_string(value.time) + " lies beyond the run's " +
                             std::to_string(length) + " samples");
        }
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const TimedValue& a, const TimedValue& b) { return a.time < b.time; });

    // From here on files exist under temporary names; any failure removes them.
    InterruptGuard interruptGuard;
    std::vector<Output> outputs;
    for (const FileBinding& output : options.outputs) {
        outputs.push_back(
            {output.pinId, std::make_unique<AudioFileWriter>(output.path, options.rate)});
    }
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) trace = std::make_unique<TraceWriter>(options.tracePath);

    Progress progress(options.identifier, length, options.rate);
    size_t nextValue = 0;
    for (int64_t start = 0; start < length;) {
        throwIfInterrupted();
        const auto blockLength =
            static_cast<int32_t>(std::min<int64_t>(options.block, length - start));

        // Audio inputs that are not given hold 0, as the buffers started.
        for (const auto& [pinId, pin] : instance->boundPins()) {
            if (isAudio(pin, mp::kDirectionIn) && !givenAudioInputs.count(pinId)) {
                std::fill_n(instance->audioBuffer(pinId), blockLength, 0.0f);
            }
        }
        for (const ConstantInput& constant : options.constants) {
            if (start == 0) instance->queueStreaming(0, constant.pinId, false);
            std::fill_n(instance->audioBuffer(constant.pinId), blockLength, constant.value);
        }
        for (FileInput& input : fileInputs) {
            float* buffer = instance->audioBuffer(input.pinId);
            const int64_t got = input.ended ? 0 : input.reader->read(buffer, blockLength);
            if (start == 0 && got > 0) instance->queueStreaming(0, input.pinId, true);
            if (got > 0) input.last = buffer[got - 1];
            if (!input.ended && got < blockLength) {
                input.ended = true;
                instance->queueStreaming(static_cast<int32_t>(got), input.pinId, false);
            }
            std::fill(buffer + got, buffer + blockLength, input.last);
        }
        for (; nextValue < values.size() && values[nextValue].time < start + blockLength;
             ++nextValue) {
            TimedValue& value = values[nextValue];
            instance->queueValue(static_cast<int32_t>(value.time - start), value.pinId,
                                 std::move(value.bytes));
        }

        instance->processBlock(blockLength);

        for (Output& output : outputs) {
            output.writer->write(instance->audioBuffer(output.pinId), blockLength);
        }
        if (trace) trace->write(instance->deliveries());
        if (afterBlock) afterBlock(instance->deliveries());
        instance->clearDeliveries();
        start += blockLength;
        progress.update(start);
    }

    throwIfInterrupted();
    for (Output& output : outputs) output.writer->commit();
    if (trace) trace->commit();
}

int renderCommand(const Arguments& args) {
    const RenderOptions options = parseRenderOptions(args);
    if (options.help) {
        printRenderHelp();
        return 0;
    }
    if (options.identifier.empty()) throw UsageError("no module identifier given");
    if (options.outputs.empty() && options.tracePath.empty()) {
        throw UsageError(
            "nothing to write: add --out PIN=FILE for an audio output or --trace "
            "FILE for what the module sends");
    }
    const auto library = loadModuleFile(options);
    host::SharedMemoryPool pool;
    const auto instance = openAudioPart(*library, options, pool);
    runAudioPart(options, instance.get(), {});
    return 0;
}

}  // namespace vkhost
