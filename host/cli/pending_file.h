#pragma once

#include <string>

namespace vkhost {

// An output file written under a temporary name in the target's directory and renamed onto the
// target only by commit(), so a failed or interrupted run leaves nothing under the output name.
// Until then the destructor removes the temporary.
class PendingFile {
public:
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }
    // The open descriptor of the temporary; after releaseDescriptor() its closing is the
    // caller's.
    int descriptor() const { return descriptor_; }
    int releaseDescriptor();
    // Closes the descriptor if still held and renames the temporary onto the target.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace vkhost
