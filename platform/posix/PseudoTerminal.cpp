// Pseudo-terminal slaves are told apart by their device numbers.
#include "platform/posix/PseudoTerminal.h"

#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace qrd {

namespace {

#ifdef __linux__
// Unix98 pseudo-terminal slaves use majors 136 to 143.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
#endif

}  // namespace

bool IsPseudoTerminalSlave(const struct stat& node) {
    if (!S_ISCHR(node.st_mode)) return false;
#ifdef __linux__
    const unsigned deviceMajor = major(node.st_rdev);
    return deviceMajor >= kPtySlaveMajorFirst && deviceMajor <= kPtySlaveMajorLast;
#else
    // Elsewhere refuse: the development payload is only run on Linux.
    return false;
#endif
}

}  // namespace qrd
