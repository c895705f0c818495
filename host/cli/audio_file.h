#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pending_file.h"

typedef struct sf_private_tag SNDFILE;

namespace vkhost {

// Files are read and written in chunks of this many frames, whatever the block size.
inline constexpr int64_t kChunkFrames = 16384;

// The name that stands for standard input (--in) or standard output (--out, --trace).
inline constexpr std::string_view kStandardStream = "-";

// A mono input file in any format libsndfile reads, as float samples (integer formats scaled to
// -1 ... 1). "-" reads standard input.
class AudioFileReader {
public:
    // Throws CliError when the file cannot be read or has more than one channel.
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const std::string& path() const { return path_; }
    int32_t sampleRate() const { return sampleRate_; }
    // The length its header gives, trusted only for a regular file: a pipe's header may have been
    // written before its writer knew the length. Empty for a pipe.
    std::optional<int64_t> frames() const { return frames_; }
    // Reads up to count samples; fewer (or 0) at the end of the file.
    int64_t read(float* samples, int64_t count);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int32_t sampleRate_ = 0;
    std::optional<int64_t> frames_;
    std::vector<float> buffered_;
    size_t bufferedAt_ = 0;
};

// A container vkhost writes, chosen by the output file's extension.
struct OutputFormat {
    std::string_view extensions;  // space-separated, lower case
    int32_t sndfileFormat;
    std::string_view container;
    std::string_view sampleFormat;
    int64_t maxSamples;  // what the container's size fields can count
};

// Samples a mono 32-bit float WAV can hold: its header counts bytes in 32 bits.
inline constexpr int64_t kMaxWavSamples = (int64_t{0xFFFFFFFF} - 4096) / 4;

// The format an output path's extension names (any letter case); "-" is a 32-bit float WAV.
// Throws UsageError naming the extensions that work for a missing or unknown extension.
const OutputFormat& outputFormatFor(const std::string& path);

// The usage lines that list the output formats.
std::string outputFormatsHelp();

// A mono output written in chunks as the run goes: a file placed under its name only by commit(),
// or, for "-", standard output.
class AudioFileWriter {
public:
    AudioFileWriter(const std::string& path, int32_t sampleRate);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    const std::string& path() const { return path_; }
    void write(const float* samples, int64_t count);
    void commit();

private:
    void flush();

    std::string path_;
    std::optional<PendingFile> pending_;
    SNDFILE* file_ = nullptr;
    // Standard output that cannot seek back to fill in the header's sizes: the header says
    // "unknown length", as streaming WAV writers do, and the samples follow as written.
    bool stream_ = false;
    // A float WAV file written here, not through libsndfile: the samples as they are, the
    // header's sizes filled in by commit().
    bool direct_ = false;
    int32_t sampleRate_ = 0;
    int64_t written_ = 0;
    std::vector<float> buffered_;
};

}  // namespace vkhost
