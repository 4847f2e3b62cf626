// Which discovered ports are searched and in what order, and what a Windows
// hardware id tells of a USB adapter: the logic every platform's discovery shares.
#include <gtest/gtest.h>

#include "platform/PortList.h"
#include "platform/PortSelection.h"

namespace qrdtest {
namespace {

using qrd::PortCandidate;
using qrd::PortInfo;
using qrd::PortRank;

// Only rank and number decide the order, so the PortInfo carries just the path.
PortCandidate Candidate(PortRank rank, long number, const std::string& path) {
    PortInfo info;
    info.path = path;
    return PortCandidate{rank, number, info};
}

std::vector<std::string> SelectedPaths(std::vector<PortCandidate> candidates) {
    std::vector<std::string> paths;
    for (const PortInfo& port : qrd::SelectPorts(std::move(candidates))) paths.push_back(port.path);
    return paths;
}

// Expected order: adapters 7 and 12, with the second 12 dropped, then the modem 3, then built-ins
// 1, 2 and 10.
TEST(PortSelection, UsbAdaptersFirstEachRankInNumericOrderAtMostSix) {
    // As the Windows device manager lists them: in no useful order.
    const std::vector<PortCandidate> found = {
        Candidate(PortRank::BuiltIn, 2, "COM2"),     Candidate(PortRank::UsbAdapter, 12, "COM12"),
        Candidate(PortRank::BuiltIn, 1, "COM1"),     Candidate(PortRank::UsbAdapter, 7, "COM7"),
        Candidate(PortRank::UsbModem, 3, "COM3"),    Candidate(PortRank::BuiltIn, 10, "COM10"),
        Candidate(PortRank::UsbAdapter, 12, "COM12"),  // reported twice
    };
    EXPECT_EQ(SelectedPaths(found),
              (std::vector<std::string>{"COM7", "COM12", "COM3", "COM1", "COM2", "COM10"}));

    std::vector<PortCandidate> many = found;
    many.push_back(Candidate(PortRank::UsbAdapter, 30, "COM30"));
    many.push_back(Candidate(PortRank::UsbAdapter, 4, "COM4"));
    // Adapters 4 and 30 join, giving four adapters plus the modem and COM1. That makes six, so
    // COM2 and COM10 are cut.
    EXPECT_EQ(SelectedPaths(many),
              (std::vector<std::string>{"COM4", "COM7", "COM12", "COM30", "COM3", "COM1"}));
    EXPECT_TRUE(qrd::SelectPorts({}).empty());
}

TEST(PortSelection, KeepsWhatTheSystemSaidOfEachPort) {
    PortCandidate usb = Candidate(PortRank::UsbAdapter, 9, "COM9");
    usb.info.friendlyName = "USB Serial Port (COM9)";
    usb.info.driver = "usbser";
    usb.info.usbVendor = "0403 FTDI";
    usb.info.usbProduct = "6001";
    const auto ports = qrd::SelectPorts({Candidate(PortRank::BuiltIn, 1, "COM1"), usb});
    ASSERT_EQ(ports.size(), 2u);
    // The USB port lists first even though it was given second. Its COM number comes from its
    // place in the list, not its name, and the friendly name precedes the driver.
    EXPECT_EQ(qrd::DescribePorts(ports),
              "COM1: COM9 - USB Serial Port (COM9), driver usbser, USB vendor 0403 FTDI, "
              "product 6001\n"
              "COM2: COM1\n");
}

// The prefix must match case for case, and what follows must be one or more digits and nothing
// else. A value too large gives -1, as does every other failure.
TEST(PortSelection, NumberAfterPrefix) {
    struct Case {
        const char* name;
        const char* prefix;
        long expected;
    };
    const Case cases[] = {
        {"COM12", "COM", 12},  {"COM1", "COM", 1},         {"COM", "COM", -1},
        {"COM1a", "COM", -1},  {"LPT1", "COM", -1},        {"com3", "COM", -1},
        {"ttyUSB0", "ttyUSB", 0}, {"ttyUSBx", "ttyUSB", -1}, {"ttyS", "ttyS", -1},
        {"COM99999999999999999999999", "COM", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qrd::NumberAfter(c.name, c.prefix), c.expected);
    }
}

// Tags are matched without regard to case and printed in uppercase hex, after & or + separators.
// Each id needs four digits, and VID_ must begin a tag of its own.
TEST(PortSelection, UsbIdsFromWindowsHardwareIds) {
    struct Case {
        const char* hardwareId;
        bool usb;
        const char* vendor;
        const char* product;
    };
    const Case cases[] = {
        {"USB\\VID_0403&PID_6001&REV_0600", true, "0403", "6001"},
        {"FTDIBUS\\VID_0403+PID_6015+DK0ABCDEA\\0000", true, "0403", "6015"},
        {"USB\\Vid_067b&Pid_2303&Rev_0300", true, "067B", "2303"},
        {"USB\\VID_10c4&PID_ea60", true, "10C4", "EA60"},
        {"ACPI\\PNP0501", false, "", ""},
        {"USB\\VID_04&PID_6001", false, "", ""},            // too few digits
        {"ROOT\\XVID_0403&PID_6001", false, "", ""},         // not a tag of its own
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareId);
        // These markers show that a hardware id that is not USB leaves both outputs untouched.
        std::string vendor = "unchanged";
        std::string product = "unchanged";
        EXPECT_EQ(qrd::ParseUsbHardwareId(c.hardwareId, vendor, product), c.usb);
        EXPECT_EQ(vendor, c.usb ? c.vendor : "unchanged");
        EXPECT_EQ(product, c.usb ? c.product : "unchanged");
    }
}

}  // namespace
}  // namespace qrdtest
