#pragma once

#include <string>

namespace host {

// A system library opened by its file name when a run first needs it, so that a run which never
// does never maps it nor the libraries it brings along. It stays open until the process ends.
// what names it in errors: "cannot load <what> <file>: ...", "<what> <file> lacks <name>".
class SystemLibrary {
public:
    // Throws HostError when the library cannot be opened.
    SystemLibrary(const char* file, std::string what);

    // Points call at the library's function of that name; throws HostError when it has none.
    template <class Function>
    void find(Function*& call, const char* name) const {
        call = reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    std::string file_;
    std::string what_;
    void* handle_ = nullptr;
};

}  // namespace host
