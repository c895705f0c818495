#include "audio_file.h"

#include <sndfile.h>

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
    const sf_count_t got = sf_readf_float(file_, samples, count);
    if (got < 0 || (got < count && sf_error(file_) != SF_ERR_NO_ERROR)) {
        throw CliError("cannot read " + path_ + ": " + sf_strerror(file_));
    }
    return got;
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
    if (sf_writef_float(file_, samples, count) != count) {
        throw CliError("cannot write " + path() + ": " + sf_strerror(file_));
    }
}

void AudioFileWriter::commit() {
    SNDFILE* file = file_;
    file_ = nullptr;
    if (sf_close(file) != 0) throw CliError("cannot write " + path() + ": closing failed");
    pending_.commit();
}

}  // namespace vkhost
