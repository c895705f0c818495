#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/pending_file.h"
#include "host/hosted_instance.h"

namespace vkhost {

// One JSON object per line for each delivery of the module, in delivery order:
//   {"t": 0, "pin": 2, "kind": "value", "bytes": "0000803f"}
//   {"t": 0, "pin": 2, "kind": "streaming", "on": true}
//   {"t": 64, "kind": "sleep"}
//   {"t": 0, "kind": "latency", "samples": 128}
//   {"t": 0, "kind": "message", "id": 3, "bytes": ""}
//   {"t": 0, "pin": 5, "kind": "midi", "bytes": "903c64"}
// t is the absolute sample the delivery took effect at; bytes are lower-case hex.
std::string traceLine(const host::Delivery& delivery);

// Writes trace lines to a file that appears under its name only on commit(), or for "-" to
// standard output as they come.
class TraceWriter {
public:
    explicit TraceWriter(const std::string& path);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void write(const std::vector<host::Delivery>& deliveries);
    void commit();

private:
    void fail() const;

    std::string path_;
    std::optional<PendingFile> pending_;
    std::FILE* file_ = nullptr;
};

}  // namespace vkhost
