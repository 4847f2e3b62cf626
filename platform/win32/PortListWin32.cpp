// The port list on Windows: --port names, else the serial ports the system's device
// manager knows (the Ports class) and those its serial drivers registered, USB
// adapters first; COM1..COM6 when the system reports none.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The class GUID is defined in this file rather than taken from a library.
#include <initguid.h>
// clang-format off
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/PortList.h"
#include "platform/PortSelection.h"

namespace qrd {

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr const wchar_t* kPortNameValue = L"PortName";
// Every serial port driver that has started a port names it here, also ports that no
// device manager entry stands for (virtual and older drivers).
constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Longest value name and value in that key, in characters (a device path, a COM name).
constexpr DWORD kRegistryTextMax = 256;

struct DevInfoSetCloser {
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using CDevInfoSet = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DevInfoSetCloser>;

struct RegKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using CRegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegKeyCloser>;

std::string Utf8Of(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// A string (or the first string of a list) without its terminating zeros.
std::wstring TrimmedString(std::wstring text) {
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return text;
}

// A text property of the device (for a list of texts, its first one); empty when absent.
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD bytes = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &bytes);
    if (bytes == 0 || (type != REG_SZ && type != REG_MULTI_SZ)) return {};
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), bytes, nullptr)) {
        return {};
    }
    return Utf8Of(TrimmedString(std::move(text)));
}

// The "COMn" name the port is opened by, from the device's own registry key.
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY opened = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (opened == nullptr || opened == INVALID_HANDLE_VALUE) return {};
    const CRegKey key(opened);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), kPortNameValue, nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ || bytes == 0) {
        return {};
    }
    std::wstring name(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), kPortNameValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(name.data()), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return Utf8Of(TrimmedString(std::move(name)));
}

// The present serial ports of the Ports class (printer ports, also in the class, are left out).
std::vector<PortCandidate> EnumeratePorts() {
    std::vector<PortCandidate> candidates;
    const HDEVINFO opened = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (opened == INVALID_HANDLE_VALUE) return candidates;
    const CDevInfoSet set(opened);
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (!SetupDiEnumDeviceInfo(set.get(), index, &device)) break;
        PortCandidate candidate{PortRank::BuiltIn, 0, {}};
        candidate.info.path = PortNameOf(set.get(), device);
        candidate.number = NumberAfter(candidate.info.path, kComPrefix);
        if (candidate.number < 0) continue;
        candidate.info.friendlyName = DeviceProperty(set.get(), device, SPDRP_FRIENDLYNAME);
        candidate.info.driver = DeviceProperty(set.get(), device, SPDRP_SERVICE);
        std::string vendorId;
        std::string productId;
        if (ParseUsbHardwareId(DeviceProperty(set.get(), device, SPDRP_HARDWAREID), vendorId,
                               productId)) {
            candidate.rank = PortRank::UsbAdapter;
            candidate.info.usbVendor = vendorId;
            candidate.info.usbProduct = productId;
            const std::string maker = DeviceProperty(set.get(), device, SPDRP_MFG);
            if (!maker.empty()) candidate.info.usbVendor += " " + maker;
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// The ports the serial drivers registered, each with its kernel device name (\Device\Serial0).
std::vector<PortCandidate> RegisteredPorts() {
    std::vector<PortCandidate> candidates;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return candidates;
    }
    const CRegKey key(opened);
    for (DWORD index = 0;; ++index) {
        std::wstring device(kRegistryTextMax, L'\0');
        std::wstring name(kRegistryTextMax, L'\0');
        DWORD deviceChars = kRegistryTextMax;
        DWORD nameBytes = kRegistryTextMax * sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            RegEnumValueW(key.get(), index, device.data(), &deviceChars, nullptr, &type,
                          reinterpret_cast<BYTE*>(name.data()), &nameBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        device.resize(deviceChars);
        PortCandidate candidate{PortRank::BuiltIn, 0, {}};
        candidate.info.path = Utf8Of(TrimmedString(std::move(name)));
        candidate.number = NumberAfter(candidate.info.path, kComPrefix);
        if (candidate.number < 0) continue;
        candidate.info.friendlyName = Utf8Of(device);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// The device manager's ports, then registered ports it has no entry for.
std::vector<PortCandidate> FindPorts() {
    std::vector<PortCandidate> found = EnumeratePorts();
    for (PortCandidate& registered : RegisteredPorts()) {
        const bool known = std::any_of(found.begin(), found.end(), [&](const PortCandidate& c) {
            return c.info.path == registered.info.path;
        });
        if (!known) found.push_back(std::move(registered));
    }
    return found;
}

PortInfo PortNamed(std::string path) {
    PortInfo port;
    port.path = std::move(path);
    return port;
}

}  // namespace

std::vector<PortInfo> BuildPortList(const std::vector<std::string>& explicitPaths) {
    std::vector<PortInfo> ports;
    if (!explicitPaths.empty()) {
        const std::vector<PortCandidate> found = FindPorts();
        // A named port the system knows keeps what the system says of it.
        for (const std::string& path : explicitPaths) {
            ports.push_back(PortNamed(path));
            for (const PortCandidate& candidate : found) {
                if (candidate.info.path == path) ports.back() = candidate.info;
            }
        }
        return ports;
    }
    ports = SelectPorts(FindPorts());
    if (!ports.empty()) return ports;
    // A system that reports no port at all still may have the first six.
    for (int number = 1; number <= kMaxComPorts; ++number) {
        ports.push_back(PortNamed(std::string(kComPrefix) + std::to_string(number)));
    }
    return ports;
}

}  // namespace qrd
