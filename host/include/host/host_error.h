#pragma once

#include <stdexcept>
#include <string>

namespace host {

// Everything that goes wrong in the host stand-in, a module's own failures included, ends as one
// of these with a message that names the problem.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Inside a catch block: what the exception being handled says.
std::string describeCurrentException();

std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& text);

}  // namespace host
