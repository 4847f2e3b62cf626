// The port list on POSIX systems: --port paths, else QRD20_PORTS, else discovery.
#include <cstdlib>
#include <string_view>

#include "platform/PortList.h"
#include "platform/posix/PortDiscovery.h"

namespace qrd {

namespace {

// Colon-separated list of device paths, read only when no path is given on the command line.
constexpr const char* kPortsVariable = "QRD20_PORTS";
constexpr char kPortsSeparator = ':';

// Empty entries are kept so that every later entry keeps its COM number.
std::vector<std::string> SplitPaths(std::string_view text) {
    std::vector<std::string> paths;
    for (;;) {
        // Without another separator, find gives npos and substr takes the rest: "a::b" yields a,
        // an empty entry and b, and "a:" ends with an empty entry.
        const size_t end = text.find(kPortsSeparator);
        paths.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return paths;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

// Discovers under /dev and /sys/class/tty.
std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths) {
    return BuildPortList(explicitPaths, kDevDir, kSysTtyDir);
}

std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths,
                                    const std::filesystem::path& devDir,
                                    const std::filesystem::path& sysTtyDir) {
    std::vector<std::string> paths = explicitPaths;
    // An unset or empty variable falls back to discovery; paths given here skip its ordering and
    // its limit of six.
    if (paths.empty()) {
        const char* fromEnvironment = std::getenv(kPortsVariable);
        if (fromEnvironment == nullptr || *fromEnvironment == '\0')
            return DiscoverPorts(devDir, sysTtyDir);
        paths = SplitPaths(fromEnvironment);
    }
    std::vector<PortInfo> ports;
    // Each path, empty ones included, becomes a PortInfo in its given place.
    for (const std::string& path : paths) ports.push_back(ReadPortInfo(path, sysTtyDir));
    return ports;
}

}  // namespace qrd
