// vkhost end to end: the binary run as a user would, on files written here, its results checked
// against the same module driven through the rig.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "math/approximations.h"
#include "rig/rig.h"
#include "rig/vkhost.h"
#include "sdk/events.h"

namespace {

using namespace rig;

TEST_F(VkhostCli, ListNamesTheTrigAndPolarModulesInRegistrationOrder) {
    const Result result = vkhost({"list"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> expected = {"VK_AudioCos 0",    "VK_AudioSin 0",
                                               "VK_AudioP2C 0",    "VK_AudioC2P 0",
                                               "VK_AudioRadius 0", "VK_AudioAngle 0"};
    // next moves on only when a line equals the name awaited, so other modules may stand between
    // these, but a name out of order leaves next short of the end and the check after the loop
    // fails.
    size_t next = 0;
    for (const std::string& line : lines(result.out)) {
        if (next < expected.size() && line == expected[next]) ++next;
    }
    EXPECT_EQ(next, expected.size()) << result.out;

    // --module loads another file, a bare name from the working directory. The module file finds
    // its platform library beside itself ($ORIGIN), so the two travel together.
    const fs::path module = host::ModuleLibrary::defaultPath();
    fs::copy_file(module, file("copy.so"));
    fs::copy_file(module.parent_path() / "libvk_platform.so", file("libvk_platform.so"));
    const Result copy = vkhost({"list", "--module", "copy.so"});
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    // The copy has to list exactly what the default module file lists, which shows that the file
    // named by --module was found and loaded.
    EXPECT_EQ(copy.out, result.out);
}

TEST_F(VkhostCli, ListOfAnIdentifierDescribesEveryPinOfBothHalves) {
    const Result scope = vkhost({"list", "VK_Oscilloscope2"});
    ASSERT_EQ(scope.exitCode, 0) << scope.err;
    const std::vector<std::string> shown = lines(scope.out);
    // Each expected text must equal a whole line, so the column spacing counts as much as the
    // words. The lines may come in any order, as each is looked up by itself.
    for (const std::string expected :
         {"  2    in   list   mode: 0 = sweep, other = x against y",
          "  4    out  blob   point frames (to the graphical half's pin 0)",
          "graphical half pins:", "  7    in   bool   draw all segments, not only rightward",
          "  8    in   float  trail: fraction of the frame that fades (starts at 1)"}) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected << "\n"
                                                                                << scope.out;
    }
    const Result gate = vkhost({"list", "VK_LogicGate"});
    EXPECT_NE(gate.out.find("3... in   bool   gate input"), std::string::npos) << gate.out;
    // An identifier one character off is a command line mistake, status 2, and the message offers
    // a near name. The text sought is a prefix, so a suggestion of VK_Oscilloscope2 matches it as
    // well.
    const Result typo = vkhost({"list", "VK_Oscilloscope3"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_NE(typo.err.find("closest: VK_Oscilloscope"), std::string::npos) << typo.err;
}

TEST_F(VkhostCli, RenderFromWavMatchesTheRigBitForBitAndTracesEveryDelivery) {
    // Several turns of angle with the unit in turns, so every part of the sine is hit.
    const std::vector<float> angle = ramp(1000, -0.3f, 0.3f);
    writeWav(file("ramp.wav"), angle);

    // No length is given, so the run takes it from the 1000 samples of the input file. A --set
    // without @SAMPLE applies from sample 0, as setInt(0, 1, 2) does on the rig below.
    const Result result = vkhost({"render", "VK_AudioSin", "--in", "0=ramp.wav", "--set", "1=2",
                                  "--out", "2=out.wav", "--trace", "t.jsonl"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The rig must get the same input, setting and length as the command line above. Samples and
    // trace are compared exactly, so a change to one side needs the same change on the other.
    rig::Rig r(L"VK_AudioSin");
    r->feedAudio(0, angle);
    r->setInt(0, 1, 2);
    r.run(1000);

    const WavContents out = readWav(file("out.wav"));
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(out.info.samplerate, 48000);
    EXPECT_EQ(out.info.channels, 1);
    expectSameSamples(out.samples, r.output(2));
    EXPECT_EQ(lines(readFile(file("t.jsonl"))), expectedTrace(r));
    EXPECT_EQ(lines(readFile(file("t.jsonl"))).front(),
              R"({"t": 0, "pin": 2, "kind": "streaming", "on": true})");
    // The directory must hold the input and the two requested files and nothing else, so a
    // temporary left behind by a successful run fails here.
    EXPECT_EQ(filesInDirectory(), (std::set<std::string>{"ramp.wav", "out.wav", "t.jsonl"}));
}

TEST_F(VkhostCli, InputPastItsFileHoldsTheLastSampleAndIsAnnouncedStatic) {
    const std::vector<float> x = ramp(700, -1.0f, 1.0f);
    const std::vector<float> y = ramp(300, 0.5f, -0.25f);
    writeWav(file("x.wav"), x, 44100);
    writeWav(file("y.wav"), y, 44100);

    // The run is longer than both files: y ends at 300, x at 700, and the length is 1500. The set
    // at 450 falls inside the block 400 to 499, so it has to take effect in mid-block, while 700
    // is a block boundary.
    const Result result =
        vkhost({"render", "VK_AudioC2P",  "--rate",  "44100",       "--block", "100",    "--length",
                "1500",   "--in",         "0=x.wav", "--in",        "1=y.wav", "--set",  "2=1@450",
                "--out",  "3=radius.wav", "--out",   "4=angle.wav", "--trace", "t.jsonl"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // feedAudio gets the bare 700 and 300 samples here, so the rig and the binary must agree on
    // what follows the end of an input.
    rig::Rig r(L"VK_AudioC2P", {.sampleRate = 44100, .blockSize = 100});
    r->feedAudio(0, x);
    r->feedAudio(1, y);
    r->setInt(450, 2, 1);
    r.run(1500);

    expectSameSamples(readWav(file("radius.wav")).samples, r.output(3));
    expectSameSamples(readWav(file("angle.wav")).samples, r.output(4));
    const std::vector<std::string> trace = lines(readFile(file("t.jsonl")));
    EXPECT_EQ(trace, expectedTrace(r));
    // The radius depends on both inputs, so it stays streaming after y ends at 300 and turns
    // static only when x ends too, at 700.
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        R"({"t": 700, "pin": 3, "kind": "streaming", "on": false})"),
              trace.end());
    // The rate given with --rate is written to the output's header. It also has to equal the rate
    // of the input files, since a file at another rate is refused.
    EXPECT_EQ(readWav(file("radius.wav")).info.samplerate, 44100);
}

TEST_F(VkhostCli, SetAtASampleLandsAtThatSampleInTraceAndAudio) {
    const Result result = vkhost({"render", "VK_AudioSin", "--const", "0=0.025", "--set", "1=2@200",
                                  "--out", "2=out.wav", "--trace", "t.jsonl", "--length", "400"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    rig::Rig r(L"VK_AudioSin");
    r->holdAudio(0, 0.025f);
    r->setInt(200, 1, 2);
    r.run(400);

    const std::vector<float> out = readWav(file("out.wav")).samples;
    expectSameSamples(out, r.output(2));
    // The size is asserted first because the lines below index samples 199 and 200. The module
    // takes 0.025 as 0.25 of a turn, a factor of ten, and puts out a tenth of the sine.
    ASSERT_EQ(out.size(), 400u);
    // A quarter turn once the unit is turns; radians before.
    EXPECT_EQ(out[200], vk::sinTurns(0.25f) * 0.1f);
    // The sample just before must still have the old unit, so a set that lands one sample early
    // fails here.
    EXPECT_NE(out[199], out[200]);
    const std::vector<std::string> trace = lines(readFile(file("t.jsonl")));
    EXPECT_EQ(trace, expectedTrace(r));
    // The input is constant, so the output is constant again right after the change, and the trace
    // says so with a streaming off at the very sample of the set.
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        R"({"t": 200, "pin": 2, "kind": "streaming", "on": false})"),
              trace.end());
}

TEST_F(VkhostCli, ConstHoldsAnAudioInputStaticAndDefaultsAreOneSecond) {
    // With no input file and no --length or --seconds, the length is one second at the default
    // rate, the 48000 samples the rig runs below. Blocks of 256 do not divide that: 187 of them
    // make 47872, which leaves a last block of 128.
    const Result result = vkhost({"render", "VK_AudioRadius", "--const", "0=0.3", "--const",
                                  "1=-0.4", "--out", "2=r.wav", "--block", "256"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    rig::Rig r(L"VK_AudioRadius", {.blockSize = 256});
    r->holdAudio(0, 0.3f);
    r->holdAudio(1, -0.4f);
    r.run(48000);

    const std::vector<float> out = readWav(file("r.wav")).samples;
    expectSameSamples(out, r.output(2));
    // The expected value is computed in float with the same constants and compared exactly. It is
    // about 0.5, but writing 0.5f instead could miss by a rounding step.
    EXPECT_EQ(out.back(), std::sqrt(0.3f * 0.3f + -0.4f * -0.4f));
}

TEST_F(VkhostCli, SecondsSetTheLengthAtTheRate) {
    const Result result = vkhost(
        {"render", "VK_AudioCos", "--rate", "8000", "--seconds", "0.25", "--out", "2=c.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const WavContents out = readWav(file("c.wav"));
    // 0.25 seconds at 8000 samples a second make 2000 frames. Had the default rate been used for
    // the length, there would be 12000.
    EXPECT_EQ(out.info.frames, 2000);
    EXPECT_EQ(out.info.samplerate, 8000);
}

TEST_F(VkhostCli, ExtraPinsJoinTheHostsPinListByNameOrCode) {
    // The mixer makes one audio input per extra pin, whatever type the list gives it, so the
    // position 0 of its line passes input 0 (pin 3) alone.
    for (const std::string extra : {"in:audiox2", "in:5,in:audio", "in:float,out:10"}) {
        // Each list adds two pins, 3 and 4, whether written with a repeat count, a type code or a
        // type name. Both --const options need their pin to exist, so a list that gave only one
        // pin would fail the run.
        const Result result =
            vkhost({"render", "VK_Morph1D", "--extra", extra, "--set", "1=0", "--const", "0=0",
                    "--const", "3=0.5", "--const", "4=0.25", "--length", "8", "--out", "2=o.wav"});
        ASSERT_EQ(result.exitCode, 0) << extra << ": " << result.err;
        const WavContents out = readWav(file("o.wav"));
        ASSERT_EQ(out.samples.size(), 8u);
        // Pin 3 holds 0.5 and pin 4 holds 0.25, so exactly 0.5 means that nothing of pin 4 was
        // mixed in.
        EXPECT_EQ(out.samples[7], 0.5f) << extra;
    }
    const Result unknown = vkhost({"render", "VK_Morph1D", "--extra", "in:noise", "--length", "8"});
    EXPECT_NE(unknown.exitCode, 0);
}

TEST_F(VkhostCli, ErrorsNameTheProblemAndLeaveNoOutputBehind) {
    writeWav(file("ramp.wav"), ramp(100, 0.0f, 0.1f));
    // The 200 values are interleaved over two channels, so the file holds 100 frames.
    writeWav(file("stereo.wav"), std::vector<float>(200, 0.1f), 48000, 2);
    writeWav(file("slow.wav"), ramp(100, 0.0f, 0.1f), 44100);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before vkhost is started.
    std::ofstream(file("notes.txt")) << "not audio\n";
    // This is taken after the fixtures are written and before the first run, as every case below
    // is held against it.
    const std::set<std::string> inputs = filesInDirectory();

    struct Case {
        std::vector<std::string> args;
        // A part of the message expected on standard error, not the whole of it.
        std::string keyword;
    };
    const std::string o = "--out";
    // Several values sit just past a limit. 4294967296 is 2^32, one more than 32 bits hold. A set
    // at 100 with length 100 is beyond the end, as the last sample is 99. 3.5e38 exceeds the
    // largest float, about 3.4e38. 1073741000 float samples take 4294964000 bytes, only 3296 short
    // of 2^32, and are already too many for a WAV.
    const std::vector<Case> cases = {
        {{"render", "VK_Nope", o, "2=o.wav"}, "unknown identifier VK_Nope"},
        {{"render"}, "no module identifier"},
        {{"render", "VK_AudioSin", "--bogus", "1", o, "2=o.wav"}, "unknown option --bogus"},
        {{"list", "--rate", "1"}, "unknown option --rate"},
        {{"frobnicate"}, "unknown command"},
        {{"render", "VK_AudioSin", o, "9=o.wav"}, "no pin 9"},
        {{"render", "VK_AudioSin", "--set", "7=1", o, "2=o.wav"}, "no pin 7"},
        {{"render", "VK_AudioSin", "--in", "1=ramp.wav", o, "2=o.wav"}, "not an audio input"},
        {{"render", "VK_AudioSin", "--const", "2=1", o, "2=o.wav"}, "not an audio input"},
        {{"render", "VK_AudioSin", "--set", "0=1", o, "2=o.wav"}, "not a control input"},
        {{"render", "VK_AudioSin", "--set", "2=1", o, "2=o.wav"}, "not a control input"},
        {{"render", "VK_AudioSin", o, "0=o.wav"}, "not an audio output"},
        {{"render", "VK_AudioSin", o, "1=o.wav"}, "not an audio output"},
        {{"render", "VK_AudioSin", "--in", "0=missing.wav", o, "2=o.wav"},
         "cannot read missing.wav"},
        {{"render", "VK_AudioSin", "--in", "0=notes.txt", o, "2=o.wav"}, "cannot read notes.txt"},
        {{"render", "VK_AudioSin", "--in", "0=stereo.wav", o, "2=o.wav"}, "2 channels"},
        {{"render", "VK_AudioSin", "--in", "0=slow.wav", o, "2=o.wav"}, "sample rate is 44100"},
        {{"render", "VK_AudioSin", "--in", "0=ramp.wav", "--const", "0=1", o, "2=o.wav"},
         "more than once"},
        {{"render", "VK_AudioSin", o, "2=o.wav", "--trace", "o.wav"}, "more than one output"},
        {{"render", "VK_AudioSin", "--set", "1=abc", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "1=2.5", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "1=4294967296", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "1=", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--const", "0=loud", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "x=1", o, "2=o.wav"}, "not a number"},
        {{"render", "VK_AudioSin", "--set", "1", o, "2=o.wav"}, "PIN=VALUE"},
        {{"render", "VK_AudioSin", "--set", "1=2@soon", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "1=2@-3", o, "2=o.wav"}, "negative"},
        {{"render", "VK_AudioSin", "--set", "1=2@", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--set", "1=2@100", "--length", "100", o, "2=o.wav"}, "beyond"},
        {{"render", "VK_AudioSin", "--rate", "0", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--rate", "10000001", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--rate", "44.1k", o, "2=o.wav"}, "does not parse"},
        {{"render", "VK_AudioSin", "--block", "0", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--block", "65537", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--length", "0", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--length", "-5", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--seconds", "-1", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--seconds", "1e30", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--length", "5", "--seconds", "1", o, "2=o.wav"}, "both"},
        {{"render", "VK_AudioSin", "--length", "1073741000", o, "2=o.wav"},
         "out of range for a WAV"},
        {{"render", "VK_AudioSin", o, "2=o.wav", "--rate"}, "--rate needs a value"},
        {{"render", "VK_AudioSin", "--extra", "up:audio", o, "2=o.wav"}, "neither in nor out"},
        {{"render", "VK_AudioSin", "--extra", "in:sound", o, "2=o.wav"}, "unknown data type"},
        {{"render", "VK_AudioSin", "--extra", "in:audiox0", o, "2=o.wav"}, "out of range"},
        {{"render", "VK_AudioSin", "--extra", "audio", o, "2=o.wav"}, "DIR:TYPE"},
        {{"render", "VK_AudioSin", o, "2=missing/o.wav"}, "cannot write missing/o.wav"},
        // The first output already exists as a temporary when the second fails.
        {{"render", "VK_AudioSin", o, "2=o.wav", "--trace", "missing/t.jsonl"},
         "cannot write missing/t.jsonl"},
        {{"render", "VK_AudioSin", "--module", "missing.so", o, "2=o.wav"}, "missing.so"},
        {{"render", "VK_AudioSin"}, "nothing to write: add --out PIN=FILE"},
        {{"render", "VK_AudioSin", "--length", "10"}, "or --trace FILE"},
        {{"render", "VK_FloatAdd", "--set", "0=1e99", "--length", "10", "--trace", "t.jsonl"},
         "out of range for a float"},
        {{"render", "VK_FloatAdd", "--set", "0=-1e99", "--length", "10", "--trace", "t.jsonl"},
         "out of range for a float"},
        {{"render", "VK_FloatAdd", "--set", "1=3.5e38", "--length", "10", "--trace", "t.jsonl"},
         "out of range for a float"},
        {{"render", "VK_AudioSin", "--const", "0=1e99", o, "2=o.wav"}, "out of range for a float"},
        {{"render", "VK_AudioSin", "--const", "0=-1e39", o, "2=o.wav"}, "out of range for a float"},
        {{"render", "VK_AudioC2P", "--in", "0=-", "--in", "1=-", o, "3=o.wav"},
         "standard input feeds one input"},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += " " + arg;
        const Result result = vkhost(c.args);
        EXPECT_NE(result.exitCode, 0) << command;
        EXPECT_NE(result.err.find(c.keyword), std::string::npos)
            << command << "\n  stderr: " << result.err;
        // Exactly one newline means one line of message: neither a usage text nor a second error
        // may follow it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << command << "\n  stderr: " << result.err;
        EXPECT_EQ(result.out, "") << command;
        // Comparing the whole directory catches finished outputs and temporaries alike, and also
        // an input that was removed. The cases share the directory, so a leftover from one makes
        // the later ones fail too; the first failure names the culprit.
        EXPECT_EQ(filesInDirectory(), inputs) << command;
    }
}

TEST_F(VkhostCli, MistakesOnTheCommandLineExitWith2AndFailedWorkWith1) {
    writeWav(file("stereo.wav"), std::vector<float>(200, 0.1f), 48000, 2);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 goes to what the arguments and the module's own pins already show to be wrong.
    // Status 1 goes to requests that are well formed but fail on a file: a stereo input, a module
    // that is not there, a directory that does not exist.
    const std::vector<Case> cases = {
        {{"render", "VK_Nope", "--out", "2=o.wav"}, 2},
        {{"render", "VK_AudioSin", "--rate", "0", "--out", "2=o.wav"}, 2},
        {{"render", "VK_AudioSin", "--set", "1=abc", "--out", "2=o.wav"}, 2},
        {{"render", "VK_AudioSin", "--out", "9=o.wav"}, 2},
        {{"render", "VK_AudioSin"}, 2},
        {{"draw", "VK_AudioSin", "--png", "o.png"}, 2},
        {{"draw", "VK_Oscilloscope2", "--png", "o.png", "--draw-once=1"}, 2},
        {{"list", "--bogus"}, 2},
        {{"render", "VK_AudioSin", "--in", "0=stereo.wav", "--out", "2=o.wav"}, 1},
        {{"render", "VK_AudioSin", "--module", "missing.so", "--out", "2=o.wav"}, 1},
        {{"render", "VK_AudioSin", "--out", "2=missing/o.wav"}, 1},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += " " + arg;
        EXPECT_EQ(vkhost(c.args).exitCode, c.status) << command;
    }
}

TEST_F(VkhostCli, ValidateParsesItsOptionsAsEveryCommandDoes) {
    struct Case {
        std::vector<std::string> args;
        std::string keyword;
    };
    // These lists leave out the word validate, which the loop puts in front. The second case has a
    // right name first, so identifiers after the first are checked as well. 18446744073709551616
    // is 2^64, one past the largest 64-bit seed, and 86401 is one second past a day. A nan for
    // --seconds has to be refused explicitly by the range check, because it compares false with
    // both bounds.
    const std::vector<Case> mistakes = {
        {{"VK_Crushr"}, "unknown identifier VK_Crushr (closest: VK_Crusher"},
        {{"VK_AudioSin", "vk_audiosine"}, "closest: VK_AudioSin"},
        {{"--seed", "abc"}, "--seed: \"abc\" does not parse"},
        {{"--seed=x3"}, "\"x3\" does not parse"},
        {{"--seed", "nan"}, "\"nan\" does not parse"},
        {{"--seed", "1e30"}, "\"1e30\" does not parse"},
        {{"--seed", "1.5"}, "\"1.5\" does not parse"},
        {{"--seed", "-1"}, "\"-1\" does not parse"},
        {{"--seed", "18446744073709551616"}, "out of range"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seconds", "inf"}, "--seconds inf is out of range"},
        {{"--seconds", "1e300"}, "out of range"},
        {{"--seconds", "nan"}, "out of range"},
        {{"--seconds", "0"}, "out of range"},
        {{"--seconds", "-1"}, "out of range"},
        {{"--seconds", "86401"}, "at most 86400"},
        {{"--seconds", "1s"}, "does not parse"},
        {{"--list=yes"}, "--list takes no value"},
        {{"--long=1"}, "--long takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
    };
    for (const Case& c : mistakes) {
        std::vector<std::string> args = {"validate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string command;
        for (const std::string& arg : args) command += " " + arg;
        const Result result = vkhost(args);
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_NE(result.err.find(c.keyword), std::string::npos)
            << command << "\n  stderr: " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "") << command;
    }

    // This seed is 2^64 - 1, the largest that is accepted, given in the --name=value form. With
    // --list the identifier narrows the listing to that one module.
    const Result list = vkhost({"validate", "--seed=18446744073709551615", "--list", "VK_Crusher"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "VK_Crusher\n");
    const Result help = vkhost({"validate", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vkhost validate"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // The long scenario comes on top of the others: 2^25 samples more.
    const Result longRun = vkhost({"validate", "VK_BoolInverter", "--seconds", "0.1", "--long"});
    EXPECT_EQ(longRun.exitCode, 0) << longRun.out << longRun.err;
    // The group captures the number of samples, the second number in the summary, and skips the
    // number of scenarios before it.
    const std::regex samples("ok \\([0-9]+ scenarios, ([0-9]+) samples");
    std::smatch match;
    // This must stop the test on failure, since match[1] is converted to a number next and would
    // be empty.
    ASSERT_TRUE(std::regex_search(longRun.out, match, samples)) << longRun.out;
    // 2^25 is 33554432. The comparison is strict because the ordinary scenarios add their own
    // samples to those of the long one.
    EXPECT_GT(std::stoll(match[1]), int64_t{1} << 25);
}

TEST_F(VkhostCli, HelpAndNoArgumentsPrintUsage) {
    const Result help = vkhost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vkhost"), std::string::npos);
    EXPECT_NE(help.out.find("--extra DIR:TYPE"), std::string::npos);
    // Usage asked for goes to standard output with status 0. Usage shown because no command was
    // given goes to standard error with a failing status.
    const Result bare = vkhost({});
    EXPECT_NE(bare.exitCode, 0);
    EXPECT_NE(bare.err.find("usage: vkhost"), std::string::npos);
    const Result renderHelp = vkhost({"render", "--help"});
    EXPECT_EQ(renderHelp.exitCode, 0);
    EXPECT_NE(renderHelp.out.find("--set PIN=VALUE[@SAMPLE]"), std::string::npos);
    EXPECT_NE(renderHelp.out.find(".flac"), std::string::npos);

    // Every command's name stands apart from its summary.
    for (const std::string name : {"list", "render", "draw", "validate"}) {
        // The pattern wants a line start, two spaces, the name and two more spaces, so a name that
        // runs into its summary, or has a single space after it, is not found.
        EXPECT_NE(help.out.find("\n  " + name + "  "), std::string::npos) << name << help.out;
    }
    const Result version = vkhost({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // VK_DSP_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time. The spaces around it matter: without the first one it would be read as a suffix of the
    // literal before it.
    EXPECT_EQ(version.out, "vkhost (VK_DSP) " VK_DSP_VERSION "\n");
}

}  // namespace
