#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pending_file.h"

typedef struct sf_private_tag SNDFILE;

namespace vkhost {

// Files are read and written in chunks of this many frames, whatever the block size.
inline constexpr int64_t kChunkFrames = 16384;

// A mono input file in any format libsndfile reads, as float samples (integer formats scaled to
// -1 ... 1).
class AudioFileReader {
public:
    // Throws CliError when the file cannot be read or has more than one channel.
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const std::string& path() const { return path_; }
    int32_t sampleRate() const { return sampleRate_; }
    int64_t frames() const { return frames_; }
    // Reads up to count samples; fewer (or 0) at the end of the file.
    int64_t read(float* samples, int64_t count);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int32_t sampleRate_ = 0;
    int64_t frames_ = 0;
    std::vector<float> buffered_;
    size_t bufferedAt_ = 0;
};

// Samples a mono 32-bit float WAV can hold: its header counts bytes in 32 bits.
inline constexpr int64_t kMaxWavSamples = (int64_t{0xFFFFFFFF} - 4096) / 4;

// A mono 32-bit float WAV written block by block, placed under its name by commit().
class AudioFileWriter {
public:
    AudioFileWriter(const std::string& path, int32_t sampleRate);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    const std::string& path() const { return pending_.target(); }
    void write(const float* samples, int64_t count);
    void commit();

private:
    void flush();

    PendingFile pending_;
    SNDFILE* file_ = nullptr;
    std::vector<float> buffered_;
};

}  // namespace vkhost
