// The port list on Windows: --port names, else COM1..COM6.
#include "platform/PortList.h"

namespace qrd {

std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths) {
    std::vector<PortInfo> ports;
    if (!explicitPaths.empty()) {
        for (const std::string& path : explicitPaths) ports.push_back(PortInfo{path, {}, {}, {}});
        return ports;
    }
    for (int number = 1; number <= kMaxComPorts; ++number) {
        ports.push_back(PortInfo{"COM" + std::to_string(number), {}, {}, {}});
    }
    return ports;
}

}  // namespace qrd
