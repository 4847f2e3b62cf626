// Serial port discovery from /dev and sysfs.
#include "platform/posix/PortDiscovery.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/PortSelection.h"
#include "platform/posix/UniqueFd.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qrd {

namespace fs = std::filesystem;

namespace {

// Describes one kind of node in devDir: names made of prefix plus digits, the rank they sort
// under, and whether a hardware check is needed.
struct PortFamily {
    std::string_view prefix;
    PortRank rank;
    bool needsUartCheck;  // built-in UART nodes exist whether or not the hardware does
};

// devDir is listed once for each family. The order of this array does not decide the result,
// because SelectPorts sorts by rank.
constexpr std::array<PortFamily, 3> kPortFamilies = {{
    {"ttyUSB", PortRank::UsbAdapter, false},
    {"ttyACM", PortRank::UsbModem, false},
    {"ttyS", PortRank::BuiltIn, true},
}};

// A USB device's identity lies a few levels above the tty in sysfs.
constexpr int kUsbSearchDepth = 4;

// Only the first line is kept, with trailing white space such as the final newline removed.
// Returns false when the file cannot be opened or is empty.
bool ReadLine(const fs::path& file, std::string& line) {
    std::ifstream in(file);
    if (!in || !std::getline(in, line)) return false;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return true;
}

// A ttyS node exists for every possible UART; only a known UART type means hardware.
bool UartExists(const fs::path& devNode, const fs::path& sysTtyDir) {
    std::string type;
    if (ReadLine(sysTtyDir / devNode.filename() / "type", type)) {
        // A type of "0" counts as no hardware, the same as PORT_UNKNOWN in the fallback below.
        return !type.empty() && type != "0";
    }
#ifdef __linux__
    // This fallback runs when sysfs gives no type. O_NONBLOCK keeps open from waiting on modem
    // lines, and O_NOCTTY keeps the port from becoming the controlling terminal. A node that
    // cannot be opened counts as absent.
    CUniqueFd fd(::open(devNode.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    serial_struct serial{};
    return fd.IsValid() && ::ioctl(fd.Get(), TIOCGSERIAL, &serial) == 0 &&
           serial.type != PORT_UNKNOWN;
#else
    return false;
#endif
}

// Example: ("0403", "Maker") gives "0403 Maker". An empty id gives the name alone, and an empty
// name gives the id alone.
std::string Joined(const std::string& id, const std::string& name) {
    if (id.empty()) return name;
    return name.empty() ? id : id + " " + name;
}

}  // namespace

// When devDir cannot be listed, ec is set and the loop sees no entries, so that family adds no
// candidates.
std::vector<PortInfo> DiscoverPorts(const fs::path& devDir, const fs::path& sysTtyDir) {
    std::vector<PortCandidate> candidates;
    for (const PortFamily& family : kPortFamilies) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(devDir, ec)) {
            const long number = NumberAfter(entry.path().filename().native(), family.prefix);
            if (number < 0) continue;
            if (family.needsUartCheck && !UartExists(entry.path(), sysTtyDir)) continue;
            PortInfo info;
            info.path = entry.path().string();
            candidates.push_back({family.rank, number, std::move(info)});
        }
    }
    std::vector<PortInfo> ports = SelectPorts(std::move(candidates));
    // Details are read only after selection, so at most kMaxComPorts ports are examined.
    // ReadPortInfo builds each entry anew from its path.
    for (PortInfo& port : ports) port = ReadPortInfo(port.path, sysTtyDir);
    return ports;
}

PortInfo ReadPortInfo(const std::string& path, const fs::path& sysTtyDir) {
    PortInfo info;
    info.path = path;
    std::error_code ec;
    // A symlinked path is looked up in sysfs under the name of the node it resolves to. A path
    // that cannot be resolved keeps only its path.
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return info;
    const fs::path sysEntry = sysTtyDir / resolved.filename();
    const fs::path driver = fs::canonical(sysEntry / "device" / "driver", ec);
    if (!ec) info.driver = driver.filename().string();

    fs::path dir = fs::canonical(sysEntry / "device", ec);
    if (ec) return info;
    // Climbs from the tty's device folder at most kUsbSearchDepth levels and stops at the root.
    // The first folder that has both idVendor and idProduct supplies the USB details, and a folder
    // missing either moves the search one level up.
    for (int level = 0; level < kUsbSearchDepth && dir.has_relative_path();
         ++level, dir = dir.parent_path()) {
        std::string vendorId;
        std::string productId;
        if (!ReadLine(dir / "idVendor", vendorId) || !ReadLine(dir / "idProduct", productId)) {
            continue;
        }
        std::string maker;
        std::string product;
        // manufacturer and product are optional. When one is missing, Joined falls back to the
        // bare id.
        ReadLine(dir / "manufacturer", maker);
        ReadLine(dir / "product", product);
        info.usbVendor = Joined(vendorId, maker);
        info.usbProduct = Joined(productId, product);
        break;
    }
    return info;
}

}  // namespace qrd
