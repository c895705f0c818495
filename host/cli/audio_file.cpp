#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "cli_options.h"

namespace vkhost {

AudioFileReader::AudioFileReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (file_ == nullptr) {
        throw CliError("cannot read " + path + ": " + sf_strerror(nullptr));
    }
    if (info.channels != 1) {
        sf_close(file_);
        file_ = nullptr;
        throw CliError("cannot read " + path + ": it has " + std::to_string(info.channels) +
                       " channels; --in takes a mono file");
    }
    sampleRate_ = info.samplerate;
    frames_ = info.frames;
}

AudioFileReader::~AudioFileReader() {
    if (file_ != nullptr) sf_close(file_);
}

int64_t AudioFileReader::read(float* samples, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        if (bufferedAt_ == buffered_.size()) {
            buffered_.resize(static_cast<size_t>(kChunkFrames));
            const sf_count_t got = sf_readf_float(file_, buffered_.data(), kChunkFrames);
            if (got < 0 || (got < kChunkFrames && sf_error(file_) != SF_ERR_NO_ERROR)) {
                throw CliError("cannot read " + path_ + ": " + sf_strerror(file_));
            }
            buffered_.resize(static_cast<size_t>(got));
            bufferedAt_ = 0;
            if (got == 0) break;
        }
        const auto take =
            std::min<int64_t>(count - done, static_cast<int64_t>(buffered_.size() - bufferedAt_));
        std::memcpy(samples + done, buffered_.data() + bufferedAt_,
                    static_cast<size_t>(take) * sizeof(float));
        bufferedAt_ += static_cast<size_t>(take);
        done += take;
    }
    return done;
}

AudioFileWriter::AudioFileWriter(const std::string& path, int32_t sampleRate) : pending_(path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // libsndfile closes the descriptor with the file from here on.
    file_ = sf_open_fd(pending_.releaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        throw CliError("cannot write " + path + ": " + sf_strerror(nullptr));
    }
}

AudioFileWriter::~AudioFileWriter() {
    if (file_ != nullptr) sf_close(file_);
}

void AudioFileWriter::write(const float* samples, int64_t count) {
    buffered_.insert(buffered_.end(), samples, samples + count);
    if (static_cast<int64_t>(buffered_.size()) >= kChunkFrames) flush();
}

void AudioFileWriter::flush() {
    const auto count = static_cast<sf_count_t>(buffered_.size());
    if (count > 0 && sf_writef_float(file_, buffered_.data(), count) != count) {
        throw CliError("cannot write " + path() + ": " + sf_strerror(file_));
    }
    buffered_.clear();
}

void AudioFileWriter::commit() {
    flush();
    SNDFILE* file = file_;
    file_ = nullptr;
    if (sf_close(file) != 0) throw CliError("cannot write " + path() + ": closing failed");
    pending_.commit();
}

}  // namespace vkhost
