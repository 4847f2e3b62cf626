// Finding the machine's serial ports and what the system knows about them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/PortList.h"

namespace qrd {

inline const std::filesystem::path kDevDir = "/dev";
inline const std::filesystem::path kSysTtyDir = "/sys/class/tty";

// Serial ports present on the machine: USB adapters (ttyUSB*, then ttyACM*) first,
// then built-in UARTs whose type is known, each group in numeric order, at most six.
std::vector<PortInfo> DiscoverPorts(const std::filesystem::path& devDir = kDevDir,
                                    const std::filesystem::path& sysTtyDir = kSysTtyDir);

// BuildPortList, discovering under the given folders instead of /dev and /sys.
std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths,
                                    const std::filesystem::path& devDir,
                                    const std::filesystem::path& sysTtyDir);

// The driver and USB identity of the device at path, as far as sysfs tells.
PortInfo ReadPortInfo(const std::string& path, const std::filesystem::path& sysTtyDir = kSysTtyDir);

}  // namespace qrd
