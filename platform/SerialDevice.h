// Opening one serial device by its path, implemented once per platform.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/SerialPort.h"

namespace qrd {

// Opens and locks the device at path for exclusive use. With requirePseudoTerminal
// set, a device that is not a pseudo-terminal is refused before it is opened, so it
// is never configured or written. Returns null with the reason in error.
std::unique_ptr<ISerialPort> OpenSerialDevice(const std::string& path, bool requirePseudoTerminal,
                                              OpenError& error);

// "COMk" -> k for k = 1..kMaxComPorts; 0 for any other name.
int ParseComNumber(std::string_view comName);

}  // namespace qrd
