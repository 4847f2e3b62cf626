// Programs and verifies the whole content EEPROM: text image, data images, the
// empty fourth entry and the word image, then the directory page. The directory
// is blanked before the first image page and completed only after the last.
#include <array>

#include "eeprom/EepromCommands.h"
#include "eeprom/EepromContent.h"
#include "eeprom/EepromContentTable.h"
#include "eeprom/EepromDirectory.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"
#include "link/LinkMessages.h"
#include "link/ReplyText.h"

namespace qrd {

namespace {

// Bar range: one step per 128 bytes of the items as carried (before packing), plus one.
int ProgressSteps(const EepromContentSet& set) {
    size_t total = GetEepromItem(set.text).size() + kEmptyEntry.size() +
                   GetEepromItem(EepromItemId::Words).size();
    for (EepromItemId id : set.data) total += GetEepromItem(id).size();
    return static_cast<int>((total + kEepromPageBytes - 1) / kEepromPageBytes) + 1;
}

// Leaves the unit in its application as far as it answers; the run has failed.
int FailProgramming(CDeviceLink& link, std::string& status, IProgress& progress) {
    link.SetNonBlockingReads(false);
    if (link.OpenPort(status)) {
        link.SendExpectNl(AsBytes(kCmdDel1), kDelLimitMs);
        link.ExitDebugMode(status);
    }
    link.ClosePort();
    status = kMsgEepromFailed;
    progress.Hide();
    return 0;
}

}  // namespace

int CEepromProgrammer::ProgramEeprom(std::string& status, IProgress& progress) {
    const CDeviceLink::OperationScope scope(m_link, "ProgramEeprom");
    if (!m_link.OpenPort(status)) {
        status = kMsgEepromCannotConnect;
        return 0;
    }
    // From the application the zones go off and the debug monitor serves the
    // EEPROM; the EEPROM programmer serves it itself.
    const bool fromApplication = m_link.Identity().State() == kStateApplication;
    // Every failure closes the port: an open one would keep the unit from other programs
    // until the next press.
    if (fromApplication && !SwitchZonesOff()) {
        m_link.ClosePort();
        status = kMsgMainProcessorNotResponding;
        return 0;
    }
    if (!m_link.SwitchToFastBaud()) {
        status = kMsgSwitchFailed;
        return 0;
    }
    if (fromApplication && !m_link.EnterDebugMode(status)) {
        m_link.ClosePort();
        return 0;
    }

    const EepromContentSet& set = ContentSetFor(m_link.Identity().DspBoard());
    const int steps = ProgressSteps(set);
    progress.SetUnit(ProgressUnit::Pages);
    progress.SetRange(0, steps);
    progress.SetPos(1);
    progress.Show();
    status.clear();

    m_link.SendExpectNl(AsBytes(kCmdDel1), kDelLimitMs);
    std::array<uint8_t, kEepromIdentifyReplyBytes + 1> identity{};
    m_link.QueryLine(AsBytes(kCmdEepromIdentify), kEepromIdentifyLimitMs, identity,
                     kEepromIdentifyReplyBytes);
    if (!ReplyContainsAny(identity, kEepromIdentifiers)) {
        return FailProgramming(m_link, status, progress);
    }
    m_link.SendExpectNl(AsBytes(kCmdDel0), kDelLimitMs);

    int counter = kDirectoryPage;
    m_directory.fill(0);
    if (!WritePages(counter, m_directory)) return FailProgramming(m_link, status, progress);

    progress.SetPos(0);
    counter = 0;
    if (!WritePages(counter, GetEepromItem(set.text))) {
        return FailProgramming(m_link, status, progress);
    }
    m_directoryPos = 0;
    progress.SetPos(counter);

    std::array<Bytes, 4> images = {GetEepromItem(set.data[0]), GetEepromItem(set.data[1]),
                                   GetEepromItem(set.data[2]), Bytes(kEmptyEntry)};
    for (Bytes image : images) {
        const int ok =
            set.packData ? WritePackedImage(counter, image, progress) : WriteImage(counter, image);
        if (!ok) return FailProgramming(m_link, status, progress);
        progress.SetPos(counter);
    }

    const Bytes words = GetEepromItem(EepromItemId::Words);
    if (!PutDirectoryEntry(m_directory, m_directoryPos, counter, static_cast<int>(words.size())) ||
        !WritePagesSwapped(counter, words)) {
        return FailProgramming(m_link, status, progress);
    }
    progress.SetPos(steps);

    PutBoardTag(m_directory, set.boardTag);
    counter = kDirectoryPage;
    if (!WritePages(counter, m_directory)) return FailProgramming(m_link, status, progress);

    m_link.SetNonBlockingReads(false);
    m_link.ApplyTimeouts();
    m_link.SendExpectNl(AsBytes(kCmdDel1), kDelLimitMs);
    if (!m_link.ExitDebugMode(status)) return FailProgramming(m_link, status, progress);
    status = kMsgEepromDone;
    m_link.ClosePort();
    progress.Hide();
    return 1;
}

}  // namespace qrd
