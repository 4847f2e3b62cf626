// Which of the serial ports a system reports are searched, and in what order;
// shared by every platform's discovery so the order is the same everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/PortList.h"

namespace qrd {

// Ranks of the kinds of port; lower ranks are offered first.
enum class PortRank { UsbAdapter = 0, UsbModem = 1, BuiltIn = 2 };

struct PortCandidate {
    PortRank rank;
    long number;  // the number in the port's name (ttyUSB3, COM12)
    PortInfo info;
};

// Offers the candidates rank by rank, each rank in numeric order, each path once,
// at most kMaxComPorts of them.
std::vector<PortInfo> SelectPorts(std::vector<PortCandidate> candidates);

// The number after prefix in name ("COM12" after "COM" -> 12); -1 when name is not
// the prefix followed by decimal digits.
long NumberAfter(std::string_view name, std::string_view prefix);

// The USB vendor and product ids in a Windows hardware id ("USB\VID_0403&PID_6001",
// "FTDIBUS\VID_0403+PID_6001+A1B2C3A"), as four hex digits each; false when it
// names no USB device.
bool ParseUsbHardwareId(std::string_view hardwareId, std::string& vendorId,
                        std::string& productId);

}  // namespace qrd
