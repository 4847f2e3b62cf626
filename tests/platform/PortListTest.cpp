// The port list: COM names, precedence of its sources, discovery and description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testkit/PtyPair.h"
#include "platform/PortList.h"
#include "platform/SerialDevice.h"
#include "platform/posix/PortDiscovery.h"
#include "tests/common/SavedEnvVar.h"

namespace qrdtest {
namespace {

namespace fs = std::filesystem;
using qrd::OpenError;
using qrd::PortInfo;

std::vector<std::string> PathsOf(const std::vector<PortInfo>& ports) {
    std::vector<std::string> paths;
    for (const PortInfo& port : ports) paths.push_back(port.path);
    return paths;
}

// A scratch folder standing in for /dev and /sys.
class CScratchDir {
public:
    // The root joins the process id with a per-process counter, incremented before use so the
    // first folder ends in 1. Two scratch folders in one test, or test runs side by side, never
    // share a root.
    CScratchDir()
        : m_root(fs::temp_directory_path() /
                 ("qrd-ports-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count))) {
        fs::create_directories(m_root);
    }
    // remove_all also takes away any symlinks a test made inside the root, without following them.
    ~CScratchDir() { fs::remove_all(m_root); }
    const fs::path& Root() const { return m_root; }
    // Parent folders are made first. Left at its default empty text, the file stands in for a
    // device node whose contents are never read.
    fs::path File(const fs::path& relative, const std::string& text = "") const {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    fs::path Dir(const fs::path& relative) const {
        fs::create_directories(m_root / relative);
        return m_root / relative;
    }

private:
    // One counter is shared by every instance, so each scratch folder gets a distinct suffix.
    static inline int s_count = 0;
    fs::path m_root;
};

// Entry i of the list answers to COM(i+1). COM1 opens the pty, COM2 is an empty entry and COM3 a
// missing file, both NoSuchPort. COM4 is /dev/null, which exists but is no terminal, so it gets
// Other. COM7 is refused although entry 7 is a real pty, because only COM1..COM6 exist. The name
// must match exactly: lowercase, a trailing space, no digits or another prefix all give
// NoSuchPort. COM01 still reads as number 1.
TEST(PortProvider, ComNameStandsForItsListEntry) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    // Entry 7 is a real port, yet only COM1..COM6 exist.
    const std::vector<std::string> paths = {pty.SlavePath(), "",          "/nonexistent/tty",
                                            "/dev/null",     "/dev/null", "/dev/null",
                                            pty.SlavePath()};
    struct Case {
        const char* name;
        OpenError expected;
    };
    const Case cases[] = {
        {"COM1", OpenError::None},       {"COM2", OpenError::NoSuchPort},
        {"COM3", OpenError::NoSuchPort}, {"COM4", OpenError::Other},
        {"COM7", OpenError::NoSuchPort}, {"COM0", OpenError::NoSuchPort},
        {"com1", OpenError::NoSuchPort}, {"COM1 ", OpenError::NoSuchPort},
        {"COM", OpenError::NoSuchPort},  {"LPT1", OpenError::NoSuchPort},
        {"COM01", OpenError::None},
    };
    const auto provider = qrd::MakePortProvider(paths, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error starts at Other, so every case, including the expected None, shows that Open
        // wrote its result.
        OpenError error = OpenError::Other;
        const auto port = provider->Open(c.name, error);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(port != nullptr, c.expected == OpenError::None);
    }
    EXPECT_EQ(qrd::ParseComNumber("COM6"), 6);
}

// With the pty-only flag, /dev/null is refused as NotPseudoTerminal rather than Other, while the
// pty behind COM2 still opens.
TEST(PortProvider, DevelopmentPayloadOpensOnlyPseudoTerminals) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    const auto provider = qrd::MakePortProvider({"/dev/null", pty.SlavePath()}, true);
    // The error starts at None, so NotPseudoTerminal can only come from Open.
    OpenError error = OpenError::None;
    EXPECT_EQ(provider->Open("COM1", error), nullptr);
    EXPECT_EQ(error, OpenError::NotPseudoTerminal);
    EXPECT_NE(provider->Open("COM2", error), nullptr);
    EXPECT_EQ(error, OpenError::None);
}

class PortListSources : public ::testing::Test {
protected:
    // The test sets, empties and unsets QRD20_PORTS, so the variable is held here in a
    // CSavedEnvVar.
    qrdtest::CSavedEnvVar m_ports{"QRD20_PORTS"};
};

TEST_F(PortListSources, ExplicitPathsThenEnvironmentThenDiscovery) {
    ::setenv("QRD20_PORTS", "/dev/pts/90::/dev/ttyUSB7", 1);
    // Paths passed in win even though the environment names ports.
    EXPECT_EQ(PathsOf(qrd::BuildPortList({"/a", "/b"})), (std::vector<std::string>{"/a", "/b"}));
    // Empty entries keep the later ones at their COM numbers.
    EXPECT_EQ(PathsOf(qrd::BuildPortList({})),
              (std::vector<std::string>{"/dev/pts/90", "", "/dev/ttyUSB7"}));
    // Without both, the ports found: here a machine with one adapter and one UART.
    CScratchDir scratch;
    const fs::path dev = scratch.Dir("dev");
    const fs::path sys = scratch.Dir("sys");
    scratch.File("dev/ttyS0");
    scratch.File("dev/ttyUSB0");
    // The type file marks ttyS0 as a UART. The adapter ttyUSB0 still comes first in the list.
    scratch.File("sys/ttyS0/type", "4\n");
    const std::vector<std::string> found = {(dev / "ttyUSB0").string(), (dev / "ttyS0").string()};
    ::setenv("QRD20_PORTS", "", 1);
    EXPECT_EQ(PathsOf(qrd::BuildPortList({}, dev, sys)), found);
    ::unsetenv("QRD20_PORTS");
    EXPECT_EQ(PathsOf(qrd::BuildPortList({}, dev, sys)), found);
    EXPECT_EQ(PathsOf(qrd::BuildPortList({"/a"}, dev, sys)), std::vector<std::string>{"/a"});
    // Against the real /dev and /sys, discovery never gives more than the COM names can reach.
    EXPECT_LE(qrd::BuildPortList({}).size(), static_cast<size_t>(qrd::kMaxComPorts));
}

TEST(PortDiscovery, UsbAdaptersFirstThenUartsThatExistInNumericOrder) {
    CScratchDir scratch;
    const fs::path dev = scratch.Dir("dev");
    const fs::path sys = scratch.Dir("sys");
    // Names without a number after the prefix (ttyUSBx, ttyS), other prefixes (tty1, console) and
    // bare nodes all fail to qualify.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB10", "ttyUSB2", "ttyACM0",
                             "tty1", "ttyUSBx", "console", "ttyS"}) {
        scratch.File(fs::path("dev") / name);
    }
    scratch.File("sys/ttyS0/type", "4\n");
    // ttyS1 has a node, but its type 0 keeps it out.
    scratch.File("sys/ttyS1/type", "0\n");  // a node without a UART behind it
    scratch.File("sys/ttyS10/type", "4\n");
    // ttyS2 has no type and is no terminal: not a port.
    const std::vector<std::string> expected = {"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS10"};
    std::vector<std::string> names;
    for (const PortInfo& port : qrd::DiscoverPorts(dev, sys)) {
        names.push_back(fs::path(port.path).filename().string());
    }
    EXPECT_EQ(names, expected);

    // With six ttyUSB nodes, the list fills up at six: ttyACM0 and both UARTs fall off the end.
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB3", "ttyUSB4"}) {
        scratch.File(fs::path("dev") / name);
    }
    names.clear();
    for (const PortInfo& port : qrd::DiscoverPorts(dev, sys)) {
        names.push_back(fs::path(port.path).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3",
                                               "ttyUSB4", "ttyUSB10"}));
}

TEST(PortDiscovery, DescribesDriverAndUsbIdentity) {
    CScratchDir scratch;
    const fs::path usbDevice = scratch.Dir("sys/devices/usb1/1-1");
    scratch.File(usbDevice / "idVendor", "abcd\n");
    scratch.File(usbDevice / "idProduct", "1234\n");
    scratch.File(usbDevice / "manufacturer", "Example Maker\n");
    scratch.File(usbDevice / "product", "Serial Cable\n");
    // The device link under class/tty points at the interface-level tty folder, whose driver link
    // names example_serial. The USB id and name files sit two levels up, in 1-1.
    const fs::path ttyDevice = scratch.Dir("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0");
    const fs::path driver = scratch.Dir("sys/bus/usb-serial/drivers/example_serial");
    fs::create_symlink(driver, ttyDevice / "driver");
    scratch.Dir("sys/class/tty/ttyUSB0");
    fs::create_symlink(ttyDevice, scratch.Root() / "sys/class/tty/ttyUSB0/device");
    const fs::path node = scratch.File("dev/ttyUSB0");

    const PortInfo usb = qrd::ReadPortInfo(node.string(), scratch.Root() / "sys/class/tty");
    EXPECT_EQ(usb.path, node.string());
    EXPECT_EQ(usb.driver, "example_serial");
    // Each field is the id followed by the name, with the files' trailing newlines dropped.
    EXPECT_EQ(usb.usbVendor, "abcd Example Maker");
    EXPECT_EQ(usb.usbProduct, "1234 Serial Cable");

    // A node with no sysfs folder gives empty fields rather than an error.
    const PortInfo plain = qrd::ReadPortInfo("/nonexistent/ttyS3");
    EXPECT_TRUE(plain.driver.empty() && plain.usbVendor.empty() && plain.usbProduct.empty());

    // Entries are numbered COM1 onward by position. An empty path prints "(none)", and a port with
    // nothing known gets no " - " part.
    const std::string text = qrd::DescribePorts({usb, plain, PortInfo{}});
    EXPECT_EQ(text, "COM1: " + node.string() +
                        " - driver example_serial, USB vendor abcd Example Maker, product 1234 "
                        "Serial Cable\n"
                        "COM2: /nonexistent/ttyS3\n"
                        "COM3: (none)\n");
    // With no ports, the text points the user to the --port option.
    EXPECT_NE(qrd::DescribePorts({}).find("--port"), std::string::npos);
}

}  // namespace
}  // namespace qrdtest
