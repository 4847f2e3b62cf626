// Whether a device node is the slave side of a Unix98 pseudo-terminal.
#pragma once

#include <sys/stat.h>

namespace qrd {

// True for a character device of a pseudo-terminal slave (/dev/pts/N).
bool IsPseudoTerminalSlave(const struct stat& node);

}  // namespace qrd
