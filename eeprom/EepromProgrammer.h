// CEepromProgrammer: the unit's content EEPROM written page by page through its debug
// monitor or EEPROM programmer, every page read back; the directory page it builds on
// the way is its own state.
//   eeprom/ProgramEeprom.cpp  ProgramEeprom      eeprom/EepromPages.cpp  page commands and runs
//   eeprom/EepromImages.cpp   image writers       eeprom/ZonePower.cpp    SwitchZonesOff
#pragma once

#include <span>
#include <string>

#include "eeprom/EepromDirectory.h"
#include "link/DeviceLink.h"
#include "link/Progress.h"
#include "unit/UnitTypes.h"

namespace qrd {

class CEepromProgrammer {
public:
    explicit CEepromProgrammer(CDeviceLink& link) : m_link(link) {}

    // The whole content for the unit's DSP board (the board noted on the link).
    int ProgramEeprom(std::string& status, IProgress& progress);
    // The three zones off (from the application, before the debug monitor is entered).
    int SwitchZonesOff();
    int WriteEepromPage(int page, std::span<const uint8_t, kEepromPageBytes> data);
    int ReadEepromPage(int page, std::span<uint8_t, kEepromPageBytes + 1> buffer);
    // Verified page runs from pageCounter on, which each advances past its pages.
    int WritePages(int& pageCounter, Bytes source);
    int WritePagesSwapped(int& pageCounter, Bytes source);
    // The same after recording the image's directory entry (packed: after packing it).
    int WriteImage(int& pageCounter, Bytes source);
    int WritePackedImage(int& pageCounter, Bytes source, IProgress& progress);

    const DirectoryPage& Directory() const { return m_directory; }

private:
    CDeviceLink& m_link;
    DirectoryPage m_directory{};
    int m_directoryPos = 0;
};

}  // namespace qrd
