// CFlashProgrammer: the unit's flash through its loader (programming, read-back,
// checksum) and the hardware check that decides whether this update fits the unit.
// It uses the link's primitives and state changes and keeps its own working state.
//   flash/ProgramFlash.cpp   ProgramFlash      flash/VerifyFlash.cpp   VerifyFlash
//   flash/FlashChecksum.cpp  CheckFlashChecksum  flash/HardwareCheck.cpp CheckHardware
#pragma once

#include <functional>
#include <string>

#include "flash/FlashPayload.h"
#include "link/DeviceLink.h"
#include "link/Progress.h"
#include "unit/UnitTypes.h"

namespace qrd {

// What the last hardware check found.
enum class HardwareFit { NotChecked, Fits, DoesNotFit, Undetermined };

class CFlashProgrammer {
public:
    explicit CFlashProgrammer(CDeviceLink& link) : m_link(link) {}

    // The caller's own work inside a main-code programming session, after the pages are
    // written and before they are read back; 0 (with status set) fails the programming.
    using InSessionStep = std::function<int(std::string& status)>;
    // kind: the main code or the EEPROM programmer's image.
    int ProgramFlash(std::string& status, IProgress& progress, FlashImageKind kind,
                     const InSessionStep& beforeReadBack = {});
    int CheckFlashChecksum(std::string& status, FlashImageKind kind);
    int VerifyFlash(std::string& status, IProgress& progress, FlashImageKind kind);
    // 1 when the unit's DSP board fits this update (the board noted on the link), else 0.
    int CheckHardware(std::string& status);

    HardwareFit LastHardwareFit() const { return m_hardwareFit; }
    // Words of the image last programmed or verified (whole pages).
    int FlashWords() const { return m_flashWords; }

private:
    // Records what the hardware check found; 1 when the unit fits.
    int Conclude(HardwareFit fit);

    CDeviceLink& m_link;
    int m_flashWords = 0;
    HardwareFit m_hardwareFit = HardwareFit::NotChecked;
};

}  // namespace qrd
