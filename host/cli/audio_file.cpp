/*
 * Reads mono audio input and writes mono output, handling plain float WAV files directly and
 * leaving other formats to libsndfile. The reader's constructor settles on a descriptor with a
 * data range or on a libsndfile handle, and read() serves both from one chunk buffer. The writer's
 * constructor picks one of three routes: an unseekable stream, a direct WAV or libsndfile. write()
 * gathers samples and flush() sends them down that route. commit() has to come last, as it sends
 * what is still buffered, completes the header and commits the pending file.
 */
#include "cli/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/interrupt.h"
#include "host/system_library.h"

namespace vkhost {

namespace {

// libsndfile is loaded when a file first needs it (a file in another format than a plain mono
// float WAV, which is read and written here), not when vkhost starts: a run that reads and writes
// no such file never maps it and the codec libraries it brings along. Its calls go through this
// table, filled from the library by name.
struct SndfileCalls {
    // The pointer types are taken from the declarations in sndfile.h, so calls are checked by the
    // compiler without linking the library.
    decltype(&::sf_close) close;
    decltype(&::sf_command) command;
    decltype(&::sf_error) error;
    decltype(&::sf_open) open;
    decltype(&::sf_open_fd) openFd;
    decltype(&::sf_readf_float) readfFloat;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_writef_float) writefFloat;
};

// The table is filled on the first call. If that throws, the static stays uninitialised and the
// next call tries again.
const SndfileCalls& sndfile() {
    static const SndfileCalls calls = [] {
        try {
            // The table outlives this object, so it counts on the library staying mapped once the
            // object is gone.
            const host::SystemLibrary library("libsndfile.so.1", "the audio file library");
            SndfileCalls calls{};
            library.find(calls.close, "sf_close");
            library.find(calls.command, "sf_command");
            library.find(calls.error, "sf_error");
            library.find(calls.open, "sf_open");
            library.find(calls.openFd, "sf_open_fd");
            library.find(calls.readfFloat, "sf_readf_float");
            library.find(calls.strerror, "sf_strerror");
            library.find(calls.writefFloat, "sf_writef_float");
            return calls;
        } catch (const host::HostError& e) {
            throw CliError(e.what());
        }
    }();
    return calls;
}

static_assert(std::endian::native == std::endian::little,
              "float WAV files are written as the machine holds its floats");

// RIFF, fmt (18 bytes), fact and data chunk headers.
constexpr uint32_t kWavHeaderBytes = 12 + 26 + 12 + 8;

// FLAC holds integers only: 24 bits, the most it takes, with the samples clipped to -1 ... 1.
constexpr int64_t kMaxFlacSamples = (int64_t{1} << 36) - 1;

// The float WAV must stay first: standard output uses entry 0, and the writer compares addresses
// with entry 0 to choose its direct route.
constexpr OutputFormat kOutputFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV", "32-bit float", kMaxWavSamples},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "Sony Wave64", "32-bit float", kMaxLength},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "RF64", "32-bit float", kMaxLength},
    {"aiff aif aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF-C", "32-bit float", kMaxWavSamples},
    {"au snd", SF_FORMAT_AU | SF_FORMAT_FLOAT, "Sun/NeXT AU", "32-bit float", kMaxWavSamples},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "Core Audio (CAF)", "32-bit float", kMaxLength},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC", "24-bit integer, clipped to +-1",
     kMaxFlacSamples},
};

// A failing fstat counts as not regular, so callers then treat the descriptor like a pipe.
bool isRegularFile(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has no extension, while
    // "a/c.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    // The character goes in as unsigned because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The extensions a format lists, in its order.
std::vector<std::string_view> extensionsOf(const OutputFormat& format) {
    // The views point into the format's own text. "aiff aif aifc" is cut at each space; at the
    // last name find gives npos, so substr takes the rest and the loop ends.
    std::vector<std::string_view> extensions;
    std::string_view rest = format.extensions;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        extensions.push_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return extensions;
}

std::string extensionList() {
    std::string list;
    for (const OutputFormat& format : kOutputFormats) {
        for (std::string_view extension : extensionsOf(format)) {
            list += (list.empty() ? "." : ", .") + std::string(extension);
        }
    }
    return list;
}

// The little-endian fields of a header, one after another.
class HeaderBytes {
public:
    // Takes exactly four characters, so shorter names carry their blank, as in "fmt ".
    void tag(const char* name) {
        for (int i = 0; i < 4; ++i) put(static_cast<unsigned char>(name[i]));
    }
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) put(static_cast<unsigned char>(value >> (8 * i)));
    }
    void u16(uint16_t value) {
        put(static_cast<unsigned char>(value));
        put(static_cast<unsigned char>(value >> 8));
    }
    std::vector<unsigned char> bytes() const { return {bytes_, bytes_ + size_}; }

private:
    void put(unsigned char byte) { bytes_[size_++] = byte; }
    // Room for exactly the 58 bytes that wavHeader writes; a field added there needs
    // kWavHeaderBytes raised with it.
    unsigned char bytes_[kWavHeaderBytes] = {};
    size_t size_ = 0;
};

// A mono 32-bit float WAV header for `samples` samples; with none given, its sizes are all
// 0xFFFFFFFF: "until the stream ends".
std::vector<unsigned char> wavHeader(int32_t sampleRate, std::optional<int64_t> samples) {
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    // The sizes are 32-bit fields, so the count must be small enough that four bytes a sample plus
    // the header still fit. 1000 samples give 4000 data bytes and a RIFF size of 4050.
    const uint32_t count = samples ? static_cast<uint32_t>(*samples) : kUnknown;
    const uint32_t dataBytes = samples ? count * 4 : kUnknown;
    HeaderBytes header;
    header.tag("RIFF");
    // The RIFF size leaves out the tag and the size field itself, hence the 8 bytes less.
    header.u32(samples ? kWavHeaderBytes - 8 + dataBytes : kUnknown);
    header.tag("WAVE");
    header.tag("fmt ");
    header.u32(18);
    header.u16(3);  // IEEE float
    header.u16(1);  // one channel
    header.u32(static_cast<uint32_t>(sampleRate));
    header.u32(static_cast<uint32_t>(sampleRate) * 4);  // bytes per second
    header.u16(4);                                      // bytes per frame
    header.u16(32);                                     // bits per sample
    header.u16(0);                                      // no extension
    // Formats other than integer PCM carry a fact chunk with the number of samples per channel.
    header.tag("fact");
    header.u32(4);
    header.u32(count);
    header.tag("data");
    header.u32(dataBytes);
    return header.bytes();
}

// Writes all of bytes at the descriptor's position, or fails the run naming what it writes (a
// path, or standard output).
void writeAll(int descriptor, const void* bytes, size_t size, const std::string& what) {
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, next, size);
        if (written < 0) {
            // An interrupt is looked for first, so that a run being stopped ends as interrupted
            // rather than with a write error. EINTR without one is simply tried again.
            if (errno == EINTR || errno == EPIPE) throwIfInterrupted();
            if (errno == EINTR) continue;
            throw CliError("cannot write " + what + ": " + std::strerror(errno));
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

AudioFileReader::AudioFileReader(const std::string& path) : path_(path) {
    // On success the descriptor, rate and length are set and libsndfile is not loaded at all.
    if (openFloatWav()) return;
    SF_INFO info{};
    file_ = sndfile().open(path.c_str(), SFM_READ, &info);
    if (file_ == nullptr) {
        // There is no handle after a failed open, so the error text is asked for with null.
        throw CliError("cannot read " + path + ": " + sndfile().strerror(nullptr));
    }
    if (info.channels != 1) {
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here.
        sndfile().close(file_);
        file_ = nullptr;
        throw CliError("cannot read " + path + ": it has " + std::to_string(info.channels) +
                       " channels; --in takes a mono file");
    }
    sampleRate_ = info.samplerate;
    const bool regular =
        path == kStandardStream ? isRegularFile(STDIN_FILENO) : isRegularFile(path);
    // The length is recorded for regular files alone, as a pipe does not know its length in
    // advance.
    if (regular) frames_ = info.frames;
}

// Claims the file when its header fits the plain float form. On false no member has been changed
// and the descriptor is closed, so the constructor can open the path afresh.
bool AudioFileReader::openFloatWav() {
    if (path_ == kStandardStream) return false;
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    unsigned char header[4096];
    // Anything but a regular file gives -1, which fails the size test below. Chunks whose headers
    // lie past these first 4096 bytes are left to libsndfile.
    const ssize_t got = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
                            ? ::pread(descriptor, header, sizeof header, 0)
                            : -1;
    const auto u16 = [&](int64_t at) {
        return static_cast<uint32_t>(header[at] | header[at + 1] << 8);
    };
    const auto u32 = [&](int64_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto tagAt = [&](int64_t at, const char* tag) {
        return std::memcmp(header + at, tag, 4) == 0;
    };
    // RIFF, WAVE, then chunks: a fmt chunk of IEEE floats, one channel of 32 bits, before a data
    // chunk of whole samples that lies within the file. Anything else goes to libsndfile.
    bool floatFormat = false;
    int32_t rate = 0;
    int64_t at = 12;
    if (got >= 12 && tagAt(0, "RIFF") && tagAt(8, "WAVE")) {
        while (at + 8 <= got) {
            // Held in 64 bits, so that adding a chunk size near 4 GiB to an offset does not
            // overflow.
            const int64_t size = u32(at + 4);
            if (tagAt(at, "fmt ")) {
                // The fields read below reach 16 bytes into the chunk, so these must be both
                // declared and present in the buffer.
                if (size < 16 || at + 8 + 16 > got) break;
                // Format 3 is IEEE float; then one channel, 4 bytes per frame and 32 bits per
                // sample. An extensible header has another format number and goes to libsndfile.
                floatFormat = u16(at + 8) == 3 && u16(at + 10) == 1 && u16(at + 20) == 4 &&
                              u16(at + 22) == 32;
                rate = static_cast<int32_t>(u32(at + 12));
            } else if (tagAt(at, "data")) {
                const int64_t start = at + 8;
                // A rate above the int32_t range has turned negative and is refused here. So is
                // the size 0xFFFFFFFF of a streamed header, which is no multiple of 4.
                if (floatFormat && rate > 0 && size > 0 && size % 4 == 0 &&
                    start + size <= status.st_size) {
                    descriptor_ = descriptor;
                    dataAt_ = start;
                    dataLeft_ = size;
                    sampleRate_ = rate;
                    frames_ = size / 4;
                    return true;
                }
                break;
            }
            // Chunks start at even offsets: one of 5 bytes is followed by a pad byte, so the step
            // is 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
    }
    ::close(descriptor);
    return false;
}

AudioFileReader::~AudioFileReader() {
    if (file_ != nullptr) sndfile().close(file_);
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Copies from the chunk buffer and refills it when it is used up. Fewer than count samples come
// back at the end of the input alone; errors throw.
int64_t AudioFileReader::read(float* samples, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        if (bufferedAt_ == buffered_.size()) {
            buffered_.resize(static_cast<size_t>(kChunkFrames));
            int64_t got = 0;
            if (descriptor_ >= 0) {
                const int64_t bytes = std::min<int64_t>(dataLeft_, kChunkFrames * 4);
                // pread may return less than asked, so the chunk is gathered in a loop at explicit
                // offsets.
                while (got < bytes) {
                    const ssize_t read =
                        ::pread(descriptor_, reinterpret_cast<char*>(buffered_.data()) + got,
                                static_cast<size_t>(bytes - got), dataAt_ + got);
                    if (read < 0 && errno == EINTR) continue;
                    if (read < 0)
                        throw CliError("cannot read " + path_ + ": " + std::strerror(errno));
                    if (read == 0) break;
                    got += read;
                }
                dataAt_ += got;
                // A file cut short while it is read ends at its last whole sample.
                dataLeft_ = got < bytes ? 0 : dataLeft_ - got;
                // With 1002 bytes got, 250 samples are kept and the odd 2 bytes dropped.
                got /= 4;
            } else {
                got = sndfile().readfFloat(file_, buffered_.data(), kChunkFrames);
                // A short chunk is either the end of the file or a failure, and the error state
                // tells them apart.
                if (got < 0 || (got < kChunkFrames && sndfile().error(file_) != SF_ERR_NO_ERROR)) {
                    throw CliError("cannot read " + path_ + ": " + sndfile().strerror(file_));
                }
            }
            // At the end this leaves an empty buffer with its position at 0, so a further call
            // tries to refill and returns 0.
            buffered_.resize(static_cast<size_t>(got));
            bufferedAt_ = 0;
            if (got == 0) break;
        }
        // With 1000 samples wanted and 300 left in the buffer, 300 are copied now and the rest
        // after a refill.
        const auto take =
            std::min<int64_t>(count - done, static_cast<int64_t>(buffered_.size() - bufferedAt_));
        std::memcpy(samples + done, buffered_.data() + bufferedAt_,
                    static_cast<size_t>(take) * sizeof(float));
        bufferedAt_ += static_cast<size_t>(take);
        done += take;
    }
    return done;
}

// Answers a reference into the table, not a copy, since the writer identifies the WAV entry by its
// address.
const OutputFormat& outputFormatFor(const std::string& path) {
    if (path == kStandardStream) return kOutputFormats[0];
    const std::string extension = extensionOf(path);
    for (const OutputFormat& format : kOutputFormats) {
        const std::vector<std::string_view> extensions = extensionsOf(format);
        if (std::ranges::find(extensions, extension) != extensions.end()) return format;
    }
    // Known lossy formats get a message with the reason; other unknown extensions get the general
    // one below.
    if (extension == "ogg" || extension == "oga" || extension == "opus" || extension == "mp3") {
        throw UsageError(path + ": ." + extension +
                         " is lossy and cannot hold the samples as computed; write one of " +
                         extensionList());
    }
    throw UsageError(path + ": " +
                     (extension.empty() ? std::string("no extension names the format")
                                        : "." + extension + " is not a format vkhost writes") +
                     "; write one of " + extensionList() + " (or - for standard output)");
}

std::string outputFormatsHelp() {
    std::string help;
    for (const OutputFormat& format : kOutputFormats) {
        std::string names;
        for (std::string_view extension : extensionsOf(format)) {
            names += (names.empty() ? "." : " .") + std::string(extension);
        }
        // Names are padded to 17 columns: ".wav" gets 13 blanks and ".aiff .aif .aifc", 16 long,
        // gets one. Longer lists would still get one.
        help += "                           " + names +
                std::string(names.size() < 17 ? 17 - names.size() : 1, ' ') +
                std::string(format.container) + ", " + std::string(format.sampleFormat) + "\n";
    }
    return help;
}

AudioFileWriter::AudioFileWriter(const std::string& path, int32_t sampleRate) : path_(path) {
    const OutputFormat& format = outputFormatFor(path);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = format.sndfileFormat;
    if (path == kStandardStream) {
        // libsndfile writes a WAV only where it can seek back to its header: a regular file that
        // standard output opened afresh, not appending.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        // The position must be 0 because the header belongs at the start of the file. In append
        // mode a rewritten header would land at the end.
        const bool seekable = isRegularFile(STDOUT_FILENO) && flags >= 0 &&
                              (flags & O_APPEND) == 0 && ::lseek(STDOUT_FILENO, 0, SEEK_CUR) == 0;
        if (!seekable) {
            stream_ = true;
            // This header cannot be patched later, so it goes out with its sizes marked unknown.
            const std::vector<unsigned char> header = wavHeader(sampleRate, std::nullopt);
            writeAll(STDOUT_FILENO, header.data(), header.size(), "standard output");
            return;
        }
        // SF_FALSE leaves standard output open when libsndfile closes its handle.
        file_ = sndfile().openFd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr) {
            throw CliError("cannot write standard output: " +
                           std::string(sndfile().strerror(nullptr)));
        }
        return;
    }
    pending_.emplace(path);
    if (&format == &kOutputFormats[0]) {
        // A float WAV is the samples as the machine holds them behind a header, which is written
        // with its sizes once they are known: writing the file costs writing its bytes.
        direct_ = true;
        sampleRate_ = sampleRate;
        // A header for zero samples holds the place; it has the same 58 bytes as the final one
        // that commit() writes over it.
        const std::vector<unsigned char> header = wavHeader(sampleRate, 0);
        writeAll(pending_->descriptor(), header.data(), header.size(), path_);
        return;
    }
    // libsndfile closes the descriptor with the file from here on.
    file_ = sndfile().openFd(pending_->releaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        throw CliError("cannot write " + path + ": " + sndfile().strerror(nullptr));
    }
    // Integer containers clip what lies outside -1 ... 1 instead of wrapping it around.
    sndfile().command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Does not flush: samples still buffered are dropped unless commit() ran.
AudioFileWriter::~AudioFileWriter() {
    if (file_ != nullptr) sndfile().close(file_);
}

// Small writes are gathered until a chunk is full, then the whole buffer goes out, even where it
// is longer than a chunk.
void AudioFileWriter::write(const float* samples, int64_t count) {
    buffered_.insert(buffered_.end(), samples, samples + count);
    if (static_cast<int64_t>(buffered_.size()) >= kChunkFrames) flush();
}

// An empty buffer writes nothing on any route. After a failed write the exception leaves before
// the buffer is cleared.
void AudioFileWriter::flush() {
    const auto count = static_cast<sf_count_t>(buffered_.size());
    if (count > 0 && stream_) {
        writeAll(STDOUT_FILENO, buffered_.data(), buffered_.size() * sizeof(float),
                 "standard output");
    } else if (count > 0 && direct_) {
        writeAll(pending_->descriptor(), buffered_.data(), buffered_.size() * sizeof(float), path_);
        // Counted for the header sizes that commit() fills in.
        written_ += count;
    } else if (count > 0 && sndfile().writefFloat(file_, buffered_.data(), count) != count) {
        throw CliError("cannot write " + path_ + ": " + sndfile().strerror(file_));
    }
    buffered_.clear();
}

void AudioFileWriter::commit() {
    flush();
    if (stream_) return;
    if (direct_) {
        const std::vector<unsigned char> header = wavHeader(sampleRate_, written_);
        // pwrite goes to offset 0 whatever the current position, which by now is behind the
        // samples.
        if (::pwrite(pending_->descriptor(), header.data(), header.size(), 0) !=
            static_cast<ssize_t>(header.size())) {
            throw CliError("cannot write " + path_ + ": " + std::strerror(errno));
        }
        pending_->commit();
        return;
    }
    SNDFILE* file = file_;
    // Cleared before closing, so that the destructor does not close the handle again if the next
    // line throws.
    file_ = nullptr;
    // Closing can still write data and the header, so its result is checked before the pending
    // file is committed.
    if (sndfile().close(file) != 0) throw CliError("cannot write " + path_ + ": closing failed");
    // There is no pending file when libsndfile writes to standard output.
    if (pending_) pending_->commit();
}

}  // namespace vkhost
