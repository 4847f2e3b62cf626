// Which device path stands for "COM1".."COM6" on this machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace qrd {

constexpr int kMaxComPorts = 6;

struct PortInfo {
    std::string path;        // device path (or "COMn" on Windows)
    std::string driver;      // kernel driver, when known
    std::string usbVendor;   // USB vendor id and name, when known
    std::string usbProduct;  // USB product id and name, when known
    std::string friendlyName;  // the system's own name for the port, when it gives one
};

// The port list: explicit paths (--port, repeatable) win, then QRD20_PORTS
// (colon-separated, POSIX only), else the serial ports found on the machine, USB
// adapters first, at most six. Windows falls back to COM1..COM6 when it reports no port.
std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths);

// Describes the ports of a list, one line each, for --list-ports.
std::string DescribePorts(const std::vector<PortInfo>& ports);

// Maps "COMk" to the k-th entry of the list; a missing entry cannot be opened.
// With requirePseudoTerminal set (development payload) any port that is not a
// pseudo-terminal is refused with OpenError::NotPseudoTerminal.
std::unique_ptr<IPortProvider> MakePortProvider(std::vector<std::string> paths,
                                                bool requirePseudoTerminal);

}  // namespace qrd
