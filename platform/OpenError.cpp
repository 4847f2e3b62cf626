// Short English reasons for a port that could not be opened.
#include <array>
#include <utility>

#include "platform/SerialPort.h"

namespace qrd {

namespace {

// Each OpenError value has one pair here, and DescribeOpenError searches the pairs in order. A
// value added to the enum without a pair here falls through to "unknown error".
constexpr std::array<std::pair<OpenError, const char*>, 6> kOpenErrorTexts = {{
    {OpenError::None, "no error"},
    {OpenError::NoSuchPort, "port is gone (no such device; unplugged?)"},
    {OpenError::Busy, "port is in use by another program"},
    {OpenError::PermissionDenied,
     "permission denied (add the user to the 'dialout' group and log in again)"},
    {OpenError::NotPseudoTerminal,
     "refused: a development build only talks to simulated units on pseudo-terminals"},
    {OpenError::Other, "port cannot be used as a serial port"},
}};

}  // namespace

const char* DescribeOpenError(OpenError err) {
    for (const auto& [code, text] : kOpenErrorTexts) {
        if (code == err) return text;
    }
    // Reached only for a value the table lacks, such as an integer cast to OpenError.
    return "unknown error";
}

}  // namespace qrd
