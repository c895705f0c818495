/*
 * Keeps the list of fuzz entries and sends faults to a handler or, with none set, to stderr and
 * abort. List and handler are function-local statics, built on first use, because entries register
 * during static initialisation, whose order between sources is not fixed.
 */
#include "fuzz/target.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

std::vector<Target>& registry() {
    static std::vector<Target> all;
    return all;
}

std::function<void(const std::string&)>& failureHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

}  // namespace

bool registerTarget(const char* name, Entry entry, Mutator mutator) {
    registry().push_back({name, entry, mutator});
    return true;
}

const std::vector<Target>& targets() { return registry(); }

void fail(const std::string& message) {
    if (failureHandler()) {
        failureHandler()(message);
        return;
    }
    std::fprintf(stderr, "fuzz fault: %s\n", message.c_str());
    std::abort();
}

void setFailureHandler(std::function<void(const std::string&)> handler) {
    failureHandler() = std::move(handler);
}

}  // namespace fuzz
