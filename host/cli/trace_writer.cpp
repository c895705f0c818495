/*
 * Turns module deliveries into JSON lines and writes them to standard output or to a pending file.
 * Each write call formats a batch through traceLine and then checks the stream for errors. commit
 * must come last: it finishes the stream and, for a file, has the PendingFile rename it. Without
 * commit, the destructor closes the stream and the PendingFile then removes the temporary.
 */
#include "cli/trace_writer.h"

#include <cerrno>
#include <cstring>

#include "cli/cli_options.h"
#include "cli/interrupt.h"

namespace vkhost {

namespace {

// Two digits per byte, high half first: 0x3c gives "3c".
std::string hex(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xF]);
    }
    return text;
}

}  // namespace

std::string traceLine(const host::Delivery& delivery) {
    using Kind = host::Delivery::Kind;
    std::string line = "{\"t\": " + std::to_string(delivery.time);
    // Called just for the kinds that belong to a pin; sleep, latency and message lines carry no
    // pin field.
    const auto pin = [&] { line += ", \"pin\": " + std::to_string(delivery.pinId); };
    switch (delivery.kind) {
        case Kind::value:
            pin();
            line += ", \"kind\": \"value\", \"bytes\": \"" + hex(delivery.bytes) + "\"";
            break;
        case Kind::streaming:
            pin();
            line += ", \"kind\": \"streaming\", \"on\": ";
            line += delivery.on ? "true" : "false";
            break;
        case Kind::sleep:
            line += ", \"kind\": \"sleep\"";
            break;
        case Kind::latency:
            line += ", \"kind\": \"latency\", \"samples\": " + std::to_string(delivery.samples);
            break;
        case Kind::message:
            line += ", \"kind\": \"message\", \"id\": " + std::to_string(delivery.messageId) +
                    ", \"bytes\": \"" + hex(delivery.bytes) + "\"";
            break;
        case Kind::midi:
            pin();
            line += ", \"kind\": \"midi\", \"bytes\": \"" + hex(delivery.bytes) + "\"";
            break;
    }
    line += "}";
    return line;
}

TraceWriter::TraceWriter(const std::string& path) : path_(path) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    pending_.emplace(path);
    file_ = ::fdopen(pending_->descriptor(), "w");
    if (file_ == nullptr) throw CliError("cannot write " + path + ": " + std::strerror(errno));
    // Given up only after fdopen succeeded, as the stream then owns the descriptor. Had fdopen
    // failed, pending_ would still close it.
    pending_->releaseDescriptor();
}

TraceWriter::~TraceWriter() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

void TraceWriter::fail() const {
    // Saved before other calls can change errno. An interruption takes precedence, so a write cut
    // short by a signal is reported as such.
    const int error = errno;
    throwIfInterrupted();
    throw CliError("cannot write " + (pending_ ? path_ : std::string("standard output")) + ": " +
                   std::strerror(error));
}

void TraceWriter::write(const std::vector<host::Delivery>& deliveries) {
    for (const host::Delivery& delivery : deliveries) {
        const std::string line = traceLine(delivery);
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
    }
    // The stream's error flag stays set, so one check covers the whole batch.
    if (std::ferror(file_)) fail();
}

void TraceWriter::commit() {
    std::FILE* file = file_;
    // Cleared first so that the destructor cannot close the stream again if fail throws. No write
    // may follow.
    file_ = nullptr;
    if (file == stdout) {
        if (std::fflush(file) != 0 || std::ferror(file)) fail();
        return;
    }
    // Read before fclose, after which the stream is gone. fclose writes out what is still
    // buffered, so its result counts too, and the rename waits for both.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) fail();
    pending_->commit();
}

}  // namespace vkhost
