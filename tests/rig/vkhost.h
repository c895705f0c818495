/*
 * Each test gets a fresh temporary directory from the fixture. start() forks and runs the binary
 * at VKHOST_PATH there with its standard streams redirected, and finish() drains the output, reaps
 * the child and fills a Result; vkhost() does both in turn. The two halves need the same Streams
 * value, because it decides where standard output is collected from. The output pipe passes
 * between them through a mutable member, so a fixture can have one piped child in flight at a
 * time. The free functions prepare inputs and build the expected trace lines and samples to
 * compare with.
 */
#pragma once

// Runs vkhost as a user would, in a directory of its own, and reads what it wrote.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "sdk/events.h"

namespace rig {

namespace fs = std::filesystem;

struct Result {
    // A normal exit gives the child's own code. start() makes the child leave with 126 when it
    // cannot enter the directory and with 127 when exec fails, and death by a signal reads as 128
    // plus its number, e.g. 137 for SIGKILL (9).
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string and no test failure, so a caller that needs
// the file to exist has to check that itself.
inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the very end adds no empty entry, but blank lines in between are kept: "a\n\nb\n"
// gives "a", "" and "b".
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

struct WavContents {
    SF_INFO info{};
    std::vector<float> samples;
};

inline WavContents readWav(const fs::path& path) {
    WavContents wav;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
    if (file == nullptr) {
        // ADD_FAILURE, because the ASSERT macros return void and cannot be used in a function with
        // a result. The caller goes on with empty samples.
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return wav;
    }
    // Samples are interleaved, and sf_readf_float counts frames rather than floats, so 100 stereo
    // frames need room for 200 floats.
    wav.samples.resize(static_cast<size_t>(wav.info.frames * wav.info.channels));
    sf_readf_float(file, wav.samples.data(), wav.info.frames);
    sf_close(file);
    return wav;
}

// Takes interleaved samples and stores them as 32-bit floats, so nothing is rounded on the way to
// disk. Samples that do not fill a whole frame are left out: 5 samples in 2 channels write 2
// frames.
inline void writeWav(const fs::path& path, const std::vector<float>& samples, int rate = 48000,
                     int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Leaves only this helper on failure; the calling test carries on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

// The end value is not reached: ramp(4, 0, 1) gives 0, 0.25, 0.5, 0.75, so a second ramp starting
// at the end value continues it without a repeated sample.
inline std::vector<float> ramp(int count, float from, float to) {
    std::vector<float> samples;
    for (int i = 0; i < count; ++i) samples.push_back(from + (to - from) * i / count);
    return samples;
}

// Two lowercase digits per byte, high half first: {0x0f, 0xa0} becomes "0fa0".
inline std::string hex(const std::vector<unsigned char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// The trace line the runner must write for one delivery.
inline std::string expectedLine(const host::Delivery& d) {
    const std::string t = "{\"t\": " + std::to_string(d.time);
    const std::string pin = ", \"pin\": " + std::to_string(d.pinId);
    switch (d.kind) {
        case host::Delivery::Kind::streaming:
            return t + pin + ", \"kind\": \"streaming\", \"on\": " + (d.on ? "true" : "false") +
                   "}";
        case host::Delivery::Kind::sleep:
            return t + ", \"kind\": \"sleep\"}";
        case host::Delivery::Kind::value:
            return t + pin + ", \"kind\": \"value\", \"bytes\": \"" + hex(d.bytes) + "\"}";
        case host::Delivery::Kind::midi:
            return t + pin + ", \"kind\": \"midi\", \"bytes\": \"" + hex(d.bytes) + "\"}";
        case host::Delivery::Kind::latency:
            return t + ", \"kind\": \"latency\", \"samples\": " + std::to_string(d.samples) + "}";
        case host::Delivery::Kind::message:
            return t + ", \"kind\": \"message\", \"id\": " + std::to_string(d.messageId) +
                   ", \"bytes\": \"" + hex(d.bytes) + "\"}";
    }
    // The switch has no default, which lets a compiler that checks enum switches report a kind
    // without a case.
    return "";
}

// Keeps the order of the rig's deliveries and adds no newlines, so the result can be compared
// entry by entry with lines() of a trace that vkhost wrote for the same input.
inline std::vector<std::string> expectedTrace(Rig& r) {
    std::vector<std::string> result;
    for (const host::Delivery& d : r.instance().deliveries()) result.push_back(expectedLine(d));
    return result;
}

// Every sample bit for bit, NaN patterns included.
inline void expectSameSamples(const std::vector<float>& actual,
                              const std::vector<float>& expected) {
    // The sizes must match before the loop, which indexes both vectors by the length of the first.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Stops at the first difference instead of reporting every later sample too. Comparing
        // bits also tells 0.0 from -0.0, which == would not.
        ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i]))
            << "sample " << i << ": " << actual[i] << " vs " << expected[i];
    }
}

// Where vkhost's standard streams lead, beside the defaults (files read back into Result).
struct Streams {
    // Standard input from a pipe fed these bytes, else nothing (closed at once).
    std::optional<std::string> input;
    // Standard output into a pipe read back into Result.out, else into a regular file.
    bool outputToPipe = false;
    // Standard output opened on this path instead (e.g. /dev/full); Result.out stays empty.
    std::string outputPath;
};

class VkhostCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // dir_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "vkhost-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const std::string& name) const { return dir_ / name; }

    // Runs vkhost in the test's directory, so file names in args are relative to it.
    Result vkhost(const std::vector<std::string>& args) const { return vkhost(args, Streams{}); }

    Result vkhost(const std::vector<std::string>& args, const Streams& streams) const {
        const pid_t child = start(args, streams);
        return finish(child, streams);
    }

    // Starts vkhost without waiting for it; finish() collects it.
    pid_t start(const std::vector<std::string>& args, const Streams& streams = {}) const {
        int inputPipe[2] = {-1, -1};
        // Forgets descriptor numbers left by an earlier run; the child's closing loop below takes
        // any number that is not negative for an open pipe end.
        outputPipe_[0] = outputPipe_[1] = -1;
        if (streams.input && ::pipe(inputPipe) != 0) ADD_FAILURE() << "pipe";
        if (streams.outputToPipe && ::pipe(outputPipe_) != 0) ADD_FAILURE() << "pipe";
        const fs::path outPath = dir_ / ".stdout", errPath = dir_ / ".stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            // _exit, not exit: the forked child must not run the test process's exit handlers or
            // flush its copied stdio buffers a second time.
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            const int out = streams.outputToPipe
                                ? outputPipe_[1]
                                : ::open(streams.outputPath.empty() ? outPath.c_str()
                                                                    : streams.outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = streams.input ? inputPipe[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // The streams now have their own copies at 0 to 2. If the child kept the write end of
            // its input pipe, it would never see the end of its own input.
            for (int fd : {inputPipe[0], inputPipe[1], outputPipe_[0], outputPipe_[1]}) {
                if (fd >= 0) ::close(fd);
            }
            // execv wants pointers to non-const char but does not write through them. The list has
            // to end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(VKHOST_PATH)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(VKHOST_PATH, argv.data());
            ::_exit(127);
        }
        if (streams.input) {
            ::close(inputPipe[0]);
            // Small inputs only: the pipe holds them while the child starts.
            const ssize_t written =
                ::write(inputPipe[1], streams.input->data(), streams.input->size());
            EXPECT_EQ(written, static_cast<ssize_t>(streams.input->size()));
            ::close(inputPipe[1]);
        }
        // The parent's copy of the write end has to go, or the read loop in finish() would wait
        // for an end of file that never comes.
        if (streams.outputToPipe) ::close(outputPipe_[1]);
        return child;
    }

    // Call it once for each start(), with the same Streams: it closes the pipe and removes the two
    // stream files.
    Result finish(pid_t child, const Streams& streams = {}) const {
        const fs::path outPath = dir_ / ".stdout", errPath = dir_ / ".stderr";
        Result result;
        if (streams.outputToPipe) {
            char buffer[65536];
            // Reads to the end before waiting for the child. The other way round, a child that
            // writes more than the pipe holds would block on its write while the parent blocks in
            // waitpid.
            for (ssize_t got; (got = ::read(outputPipe_[0], buffer, sizeof buffer)) > 0;) {
                result.out.append(buffer, static_cast<size_t>(got));
            }
            ::close(outputPipe_[0]);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!streams.outputToPipe && streams.outputPath.empty()) result.out = readFile(outPath);
        result.err = readFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return result;
    }

    // Every file in the directory, temporaries included (the runner's own stream files not).
    std::set<std::string> filesInDirectory() const {
        // Names are relative to the directory and include those of subdirectories themselves; the
        // set makes the order independent of the file system's.
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(entry.path(), dir_).string();
            if (name != ".stdout" && name != ".stderr") names.insert(name);
        }
        return names;
    }

    fs::path dir_;
    // Mutable because start() sets it and finish() uses it, and both are const.
    mutable int outputPipe_[2] = {-1, -1};
};

}  // namespace rig
