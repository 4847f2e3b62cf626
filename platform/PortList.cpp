// The platform-neutral half of the port list: "COMk" stands for the k-th entry.
#include "platform/PortList.h"

#include <charconv>

#include "platform/SerialDevice.h"

namespace qrd {

namespace {

constexpr std::string_view kComPrefix = "COM";

// Serves "COMk" from entry k-1 of a fixed list of paths. Each Open goes straight to
// OpenSerialDevice, and nothing is kept between calls.
class CListPortProvider final : public IPortProvider {
public:
    CListPortProvider(std::vector<std::string> paths, bool requirePseudoTerminal)
        : m_paths(std::move(paths)), m_requirePseudoTerminal(requirePseudoTerminal) {}

    std::unique_ptr<ISerialPort> Open(const std::string& comName, OpenError& error) override {
        const int number = ParseComNumber(comName);
        // Example: "COM3" gives number 3 and index 2. A rejected name gives 0, and 0 - 1 wraps to
        // the largest size_t, so the size test below would also refuse it after the number == 0
        // test.
        const size_t index = static_cast<size_t>(number) - 1;
        // A name outside COM1..COM6 or a missing entry behaves as an absent port.
        if (number == 0 || index >= m_paths.size() || m_paths[index].empty()) {
            error = OpenError::NoSuchPort;
            return nullptr;
        }
        // The pseudo-terminal rule is handed down, so the device layer refuses a
        // non-pseudo-terminal before the port is ever opened.
        return OpenSerialDevice(m_paths[index], m_requirePseudoTerminal, error);
    }

private:
    std::vector<std::string> m_paths;
    bool m_requirePseudoTerminal;
};

// The first non-empty detail is joined with " - " and later ones with ", ". An empty value adds
// nothing and leaves first as it was, so a skipped detail never changes which separator comes
// next.
void AppendDetail(std::string& line, bool& first, const std::string& label,
                  const std::string& value) {
    if (value.empty()) return;
    line += first ? " - " : ", ";
    line += label;
    line += value;
    first = false;
}

}  // namespace

// Example: "COM4" gives 4, while "COM0", "COM7", "COM", "COM4x", "com4", "COM+4" and "COM-1" give
// 0. The match is case-sensitive, from_chars takes no '+', and a parsed -1 fails the range test.
int ParseComNumber(std::string_view comName) {
    if (!comName.starts_with(kComPrefix)) return 0;
    const std::string_view digits = comName.substr(kComPrefix.size());
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return 0;
    return (number >= 1 && number <= kMaxComPorts) ? number : 0;
}

std::unique_ptr<IPortProvider> MakePortProvider(std::vector<std::string> paths,
                                                bool requirePseudoTerminal) {
    return std::make_unique<CListPortProvider>(std::move(paths), requirePseudoTerminal);
}

// A port's COM name comes from its position in the list, so these lines match what
// MakePortProvider opens. Example: "COM1: /dev/ttyUSB0 - driver X, USB vendor 0403".
std::string DescribePorts(const std::vector<PortInfo>& ports) {
    if (ports.empty()) {
        return "No serial ports found; name one with --port PATH or QRD20_PORTS.\n";
    }
    std::string text;
    for (size_t i = 0; i < ports.size(); ++i) {
        const PortInfo& port = ports[i];
        std::string line = std::string(kComPrefix) + std::to_string(i + 1) + ": ";
        line += port.path.empty() ? "(none)" : port.path;
        bool first = true;
        AppendDetail(line, first, "", port.friendlyName);
        AppendDetail(line, first, "driver ", port.driver);
        AppendDetail(line, first, "USB vendor ", port.usbVendor);
        AppendDetail(line, first, "product ", port.usbProduct);
        // Entries past the sixth are still listed but marked, because ParseComNumber never
        // produces their number, so they cannot be opened by COM name.
        if (static_cast<int>(i) >= kMaxComPorts) line += " (not searched: only COM1..COM6 are)";
        text += line + "\n";
    }
    return text;
}

}  // namespace qrd
