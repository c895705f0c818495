// vkhost's outputs as a user meets them: the container an extension names, "-" for the standard
// streams, a standard output that cannot be written, and signals in the middle of a run.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rig/rig.h"
#include "rig/vkhost.h"

namespace {

using namespace rig;

// The sine of a slow ramp through VK_AudioSin, as the rig computes it: the reference the files
// must hold.
std::vector<float> referenceSine(int length) {
    rig::Rig r(L"VK_AudioSin");
    r->feedAudio(0, ramp(length, -0.3f, 0.3f));
    r->setInt(0, 1, 2);
    r.run(length);
    return r.output(2);
}

TEST_F(VkhostCli, EachOutputIsWrittenInTheContainerItsExtensionNames) {
    writeWav(file("ramp.wav"), ramp(1000, -0.3f, 0.3f));
    const std::vector<float> expected = referenceSine(1000);
    struct Case {
        std::string name;
        int format;
    };
    const std::vector<Case> floats = {
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {"o.W64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        {"o.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT}, {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"o.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},  {"o.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},
        {"o.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},   {"o.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case& c : floats) {
        const Result result = vkhost({"render", "VK_AudioSin", "--in", "0=ramp.wav", "--set", "1=2",
                                      "--out", "2=" + c.name});
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        const WavContents out = readWav(file(c.name));
        EXPECT_EQ(out.info.format, c.format) << c.name;
        expectSameSamples(out.samples, expected);
        fs::remove(file(c.name));
    }

    // FLAC holds 24-bit integers: the samples rounded to that grid, and clipped rather than
    // wrapped beyond -1 ... 1.
    const Result flac =
        vkhost({"render", "VK_AudioRngScal", "--in", "0=ramp.wav", "--const", "1=-0.3", "--const",
                "2=0.3", "--const", "3=-2", "--const", "4=2", "--out", "5=o.flac"});
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    const WavContents out = readWav(file("o.flac"));
    EXPECT_EQ(out.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ(out.samples.size(), 1000u);
    EXPECT_EQ(out.samples.front(), -1.0f);
    EXPECT_GT(out.samples.back(), 0.99f);
    EXPECT_NEAR(out.samples[500], 0.0f, 2.0f / (1 << 23));
}

// A float WAV input is read as its bytes, other containers through libsndfile: either way every
// sample reaches the module with its bits, NaN payloads, signs of zero and subnormals included.
TEST_F(VkhostCli, InputSamplesArriveBitForBitWhateverTheContainer) {
    std::vector<float> samples = ramp(3000, -2.0f, 2.0f);
    const uint32_t patterns[] = {0x7FC12345u, 0xFFA00001u, 0x7F800001u, 0x80000000u,
                                 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u};
    for (size_t i = 0; i < std::size(patterns); ++i) {
        std::memcpy(&samples[100 * i + 7], &patterns[i], sizeof(float));
    }
    writeWav(file("in.wav"), samples);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    SNDFILE* w64 = sf_open(file("in.w64").c_str(), SFM_WRITE, &info);
    ASSERT_NE(w64, nullptr) << sf_strerror(nullptr);
    sf_writef_float(w64, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(w64);
    for (const std::string input : {"in.wav", "in.w64"}) {
        // VK_Latency with no delay hands its input on as it came.
        const Result result = vkhost(
            {"render", "VK_Latency", "--in", "0=" + input, "--set", "1=0", "--out", "3=out.wav"});
        ASSERT_EQ(result.exitCode, 0) << input << ": " << result.err;
        const std::vector<float> out = readWav(file("out.wav")).samples;
        ASSERT_EQ(out.size(), samples.size()) << input;
        EXPECT_EQ(std::memcmp(out.data(), samples.data(), sizeof(float) * samples.size()), 0)
            << input;
    }
}

TEST_F(VkhostCli, AnOutputNameWithoutAFormatIsRefusedBeforeAnythingIsWritten) {
    const std::set<std::string> before = filesInDirectory();
    for (const std::string name : {"x.ogg", "x.mp3", "x.txt", "x", "dir.wav/x", ".wav.d/out"}) {
        const Result result = vkhost({"render", "VK_AudioSin", "--length", "10", "--trace",
                                      "t.jsonl", "--out", "2=" + name});
        EXPECT_EQ(result.exitCode, 2) << name;
        EXPECT_NE(result.err.find("2=" + name), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(".wav, "), std::string::npos) << result.err;
        EXPECT_EQ(filesInDirectory(), before) << name;
    }
}

TEST_F(VkhostCli, DashWritesStandardOutputAndReadsStandardInput) {
    writeWav(file("ramp.wav"), ramp(1000, -0.3f, 0.3f));
    const std::vector<float> expected = referenceSine(1000);
    const std::vector<std::string> sine = {"render",     "VK_AudioSin", "--in",
                                           "0=ramp.wav", "--set",       "1=2"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = sine;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };

    // Into a pipe the header cannot be finished afterwards: its sizes say "unknown" and a
    // reader takes the samples up to the end.
    const Result piped = vkhost(with({"--out", "2=-"}), {.outputToPipe = true});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 8), std::string("RIFF\xFF\xFF\xFF\xFF", 8));
    std::ofstream(file("piped.wav"), std::ios::binary) << piped.out;
    expectSameSamples(readWav(file("piped.wav")).samples, expected);

    // Redirected into a file, standard output gets a complete header.
    const Result redirected = vkhost(with({"--out", "2=-"}));
    ASSERT_EQ(redirected.exitCode, 0) << redirected.err;
    std::ofstream(file("redirected.wav"), std::ios::binary) << redirected.out;
    const WavContents whole = readWav(file("redirected.wav"));
    EXPECT_EQ(whole.info.frames, 1000);
    expectSameSamples(whole.samples, expected);

    // A second run reads the first one's stream; a pipe's length is not known before it ends.
    const Result unbounded =
        vkhost({"render", "VK_AudioFrac", "--in", "0=-", "--out", "1=f.wav"}, {.input = piped.out});
    EXPECT_EQ(unbounded.exitCode, 2);
    EXPECT_NE(unbounded.err.find("--length or --seconds"), std::string::npos) << unbounded.err;
    const Result chained =
        vkhost({"render", "VK_AudioFrac", "--in", "0=-", "--length", "1000", "--out", "1=f.wav"},
               {.input = piped.out});
    ASSERT_EQ(chained.exitCode, 0) << chained.err;
    ASSERT_EQ(readWav(file("f.wav")).samples.size(), 1000u);

    const Result trace = vkhost(with({"--trace", "-"}), {.outputToPipe = true});
    ASSERT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_EQ(lines(trace.out).front(), R"({"t": 0, "pin": 2, "kind": "streaming", "on": true})");

    // One output at a time: two in one stream could not be told apart.
    const Result both = vkhost(with({"--out", "2=-", "--trace", "-"}), {.outputToPipe = true});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("one output at a time"), std::string::npos) << both.err;
    EXPECT_EQ(both.out, "");
    EXPECT_FALSE(fs::exists(file("-")));
}

TEST_F(VkhostCli, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"},
          {"list", "VK_Oscilloscope2"},
          {"validate", "--list"},
          {"validate", "VK_FloatAdd", "--seconds", "0.01"},
          {"render", "--help"},
          {"--help"},
          {"--version"},
          {"render", "VK_FloatAdd", "--set", "0=1", "--length", "10", "--trace", "-"},
          {"render", "VK_AudioSin", "--length", "10", "--out", "2=-"}}) {
        std::string command;
        for (const std::string& arg : args) command += " " + arg;
        const Result result = vkhost(args, {.outputPath = "/dev/full"});
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos)
            << command << "\n  stderr: " << result.err;
    }
}

TEST_F(VkhostCli, ASignalMidRunRemovesTheUnfinishedFilesAndExitsWith128PlusIt) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        const pid_t child =
            start({"render", "VK_NoiseGen", "--set", "1=true", "--set", "2=7", "--block", "1",
                   "--seconds", "20000", "--out", "3=long.wav", "--trace", "long.jsonl"});
        // Both temporaries exist once the run is under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (filesInDirectory().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(filesInDirectory().size(), 2u) << strsignal(signal);
        ::kill(child, signal);
        const Result result = finish(child);
        EXPECT_EQ(result.exitCode, 128 + signal) << strsignal(signal) << ": " << result.err;
        EXPECT_NE(result.err.find("ended by"), std::string::npos) << result.err;
        EXPECT_EQ(filesInDirectory(), std::set<std::string>{}) << strsignal(signal);
    }
}

}  // namespace
