/*
 * Describes the exception being handled and converts between wide and UTF-8 text.
 */
#include <exception>

#include "host/host_error.h"
#include "sdk/utf16.h"

namespace host {

// Call only from a catch block: without a current exception, throw ends the program.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

std::string narrow(const std::wstring& text) { return utf16::toUtf8(text); }

std::wstring widen(const std::string& text) { return utf16::fromUtf8(text); }

}  // namespace host
