// What the installer knows of the unit in general: its rates, states, models, DSP boards
// and memory sizes. Every layer above uses these; this folder names none of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qrd {

// Baud-rate table; index 0, the default, is 19200.
inline constexpr std::array<uint32_t, 8> kBaudTable = {19200, 1200,  2400,  4800,
                                                       9600,  38400, 57600, 115200};
inline constexpr int kBaudCount = static_cast<int>(kBaudTable.size());

// The rate of a baud index, or 0 for an index outside the table.
inline constexpr uint32_t BaudForIndex(int index) {
    return index >= 0 && index < kBaudCount ? kBaudTable[static_cast<size_t>(index)] : 0;
}

// No application rate seen yet; the loader's fast rate by default (115200).
inline constexpr int kNoSavedBaudIndex = -1;
inline constexpr int kDefaultFastBaudIndex = 7;

// DSP board codes.
inline constexpr int kDspBoardUnknown = 0;
inline constexpr int kDspBoardOlder = 3;  // an older DSP this update does not fit
inline constexpr int kDspBoardBt3 = 5;
inline constexpr int kDspBoardBt4 = 6;

// What runs in the unit.
enum DeviceState : int {
    kStateLoader = 0,
    kStateApplication = 1,
    kStateEepromProgrammer = 2,
    kStateDebugMonitor = 3,
    kStateUnknown = 5,
};

// Model codes.
enum ModelCode : int {
    kModelQrd2 = 0,
    kModelQrd20 = 1,
    kModelQrd30 = 2,
    kModelOrvellineD1 = 3,
    kModelUnknown = 4,
};

inline constexpr int kFlashImageBytes = 131072;
inline constexpr int kSettingsBytes = 4096;
inline constexpr int kEepromPageBytes = 128;

using FlashImage = std::span<const uint8_t, kFlashImageBytes>;
using SettingsBuffer = std::array<uint8_t, kSettingsBytes>;

}  // namespace qrd
