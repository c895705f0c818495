/*
 * Writes an output under a hidden temporary name and moves it into place once complete. The
 * constructor creates the file, the caller writes through the descriptor, and commit closes and
 * renames it. A caller that took the descriptor over must flush and close it before commit.
 */
#include "cli/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_options.h"

namespace vkhost {

namespace {

// The temporary shares the target's directory because rename cannot cross file systems. "out.wav"
// gives ".", "/out.wav" gives "/".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t defaultFileMode() {
    // umask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    std::string pattern = directoryOf(target_) + "/." + baseNameOf(target_) + ".vkhost-XXXXXX";
    // mkstemp replaces the X characters in place and needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor_ = ::mkstemp(name.data());
    if (descriptor_ < 0) {
        throw CliError("cannot write " + target_ + ": " + std::strerror(errno));
    }
    temporary_ = name.data();
    // mkstemp makes the file private; the result should look like any other file written here.
    ::fchmod(descriptor_, defaultFileMode());
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

int PendingFile::releaseDescriptor() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void PendingFile::commit() {
    if (descriptor_ >= 0) {
        const int result = ::close(descriptor_);
        // Reset before the throw so that the destructor does not close it twice; committed_ is
        // still false, so the temporary gets removed.
        descriptor_ = -1;
        if (result != 0) {
            throw CliError("cannot write " + target_ + ": " + std::strerror(errno));
        }
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CliError("cannot write " + target_ + ": " + std::strerror(errno));
    }
    committed_ = true;
}

}  // namespace vkhost
