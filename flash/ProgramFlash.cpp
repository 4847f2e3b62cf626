// Writing a carried image into the unit's flash through its loader.
#include <array>

#include "flash/DeviceClock.h"
#include "flash/FlashMessages.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FlashReadBack.h"
#include "flash/FuseRules.h"
#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"
#include "link/LinkMessages.h"

namespace qrd {

namespace {

constexpr int kExitRetries = 4;
constexpr uint32_t kExitRetryPauseMs = 2000;
constexpr uint32_t kAfterExitMs = 1000;
constexpr int kClockAttempts = 3;
constexpr uint32_t kClockPauseMs = 100;

bool KnownModel(int model) { return model >= kModelQrd2 && model <= kModelOrvellineD1; }

int WriteSettingByte(CDeviceLink& link, int address, uint8_t value) {
    const uint8_t write[] = {loader::kWriteSetting, value};
    link.SendExpectCr(loader::AddressCommand(address), loader::kMarkerMs);
    const CDeviceLink::UnitWorkScope work(link);  // the byte's write holds the CR back
    return link.SendExpectCr(write, loader::kMarkerMs,
                             loader::AddressAgain(link, address, loader::kMarkerMs));
}

// Both marker bytes to 0x00: the flash no longer holds valid code.
void ClearCodeValidMarker(CDeviceLink& link) {
    for (uint8_t address : loader::kMarkerAddresses) {
        WriteSettingByte(link, address, loader::kMarkerCleared);
    }
}

// Both marker bytes to 'v', each read back until it sticks; false when one never read 'v'.
bool SetCodeValidMarker(CDeviceLink& link) {
    for (uint8_t address : loader::kMarkerAddresses) {
        bool valid = false;
        for (int attempt = 0; attempt < loader::kMarkerAttempts && !valid; ++attempt) {
            WriteSettingByte(link, address, loader::kMarkerValid);
            link.SendExpectCr(loader::AddressCommand(address), loader::kMarkerMs);
            const uint8_t read[] = {loader::kReadSetting};
            std::array<uint8_t, 2> reply{};
            valid = link.SendAndReceive(read, loader::kMarkerMs, reply, 1,
                                        loader::AddressAgain(link, address, loader::kMarkerMs)) &&
                    reply[0] == loader::kMarkerValid;
        }
        if (!valid) return false;
    }
    return true;
}

using BlockCommand = std::array<uint8_t, 2 + loader::kBlockBytes>;

// One 'C' command: 16 words of the page from the block's first, each high byte first.
BlockCommand MakeBlockCommand(FlashImage image, int page, int block) {
    BlockCommand command{loader::kLoadWords, loader::kBlockWords};
    int word = page * kFlashPageWords + block * loader::kBlockWords;
    for (int k = 0; k < loader::kBlockWords; ++k, ++word) {
        command[2 + 2 * k] = image[2 * word + 1];
        command[3 + 2 * k] = image[2 * word];
    }
    return command;
}

// The page buffer loaded again from its start with the page's blocks before `blocks`,
// each sent once: what a resend of block `blocks` needs before it.
bool LoadPageStart(CDeviceLink& link, FlashImage image, int page, int blocks) {
    const BeforeResend sendOnce = [] { return false; };
    if (!link.SendExpectCr(loader::AddressCommand(0), loader::kPageAddressMs)) return false;
    for (int block = 0; block < blocks; ++block) {
        if (!link.SendExpectCr(MakeBlockCommand(image, page, block), loader::kLoadWordsMs,
                               sendOnce)) {
            return false;
        }
    }
    return true;
}

// One page: buffer from its start, eight blocks of 16 words high byte first, then the write.
// A block sent again goes after the buffer was loaded again from its start.
bool WriteFlashPage(CDeviceLink& link, FlashImage image, int page) {
    if (!link.SendExpectCr(loader::AddressCommand(0), loader::kPageAddressMs)) return false;
    for (int block = 0; block < loader::kBlocksPerPage; ++block) {
        const BeforeResend reload = [&link, image, page, block] {
            return LoadPageStart(link, image, page, block);
        };
        if (!link.SendExpectCr(MakeBlockCommand(image, page, block), loader::kLoadWordsMs,
                               reload)) {
            return false;
        }
    }
    const uint8_t write[] = {loader::kWritePage, static_cast<uint8_t>(page >> 1),
                             static_cast<uint8_t>((page << 7) & 0xFF)};
    const CDeviceLink::UnitWorkScope work(link);  // the page's write holds the CR back
    return link.SendExpectCr(write, loader::kWritePageMs) != 0;
}

}  // namespace

int CFlashProgrammer::ProgramFlash(std::string& status, IProgress& progress, FlashImageKind kind,
                                   const InSessionStep& beforeReadBack) {
    const CDeviceLink::OperationScope scope(m_link, "ProgramFlash");
    const FlashImage image = SelectFlashImage(m_link.Identity(), kind);
    m_flashWords = ProgrammedWords(image);
    const int pages = m_flashWords / kFlashPageWords;

    if (!loader::SendLetter(m_link, loader::kProgramMode, loader::kProgramModeMs)) {
        status = kMsgLoaderNotResponding;
        m_link.ClosePort();
        return 0;
    }
    const uint8_t signatureCommand[] = {loader::kSignature};
    std::array<uint8_t, 4> signature{};
    if (!m_link.SendAndReceive(signatureCommand, loader::kSignatureMs, signature, 3) ||
        !loader::TestSignature(signature, m_link.Identity().LoaderVersion())) {
        status = kMsgInvalidSignature;
        m_link.ClosePort();
        return 0;
    }
    if (!SetFusesBeforeErase(m_link)) {
        status = kMsgCannotSetFuses;
        return 0;
    }
    {
        const CDeviceLink::UnitWorkScope work(m_link);  // the erase holds the CR back
        loader::SendLetter(m_link, loader::kChipErase, loader::kChipEraseMs);
    }
    loader::SendLetter(m_link, loader::kProgramMode, loader::kProgramModeMs);
    // The fuses keep their before-erase values (the settings memory preserved) until the main
    // code is written, checked and read back: a stray erase in the page stream, or one read
    // from the settings traffic, cannot wipe the settings. Only a chip erase reads them.
    const bool marker = KnownModel(m_link.Identity().Model());
    if (marker) ClearCodeValidMarker(m_link);

    // The bar runs over the pages written, then over the same pages read back.
    progress.SetUnit(ProgressUnit::Pages);
    progress.SetRange(0, 2 * pages);
    progress.SetPos(0);
    progress.Show();
    status = kMsgProgrammingFlash;
    m_link.SetNonBlockingReads(true);
    m_link.ApplyTimeouts();

    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        ok = WriteFlashPage(m_link, image, page);
        if (ok) progress.SetPos(page);
    }
    // Whatever the caller's step sends, the read-back after it catches in the flash.
    std::string stepFailure;
    if (ok && beforeReadBack && !beforeReadBack(stepFailure)) ok = false;
    // Code is marked valid only once all of it reads back as the image has it.
    ok = ok && ReadBackFlashWords(m_link, image, m_flashWords, progress, pages) == m_flashWords;
    if (ok) {
        m_link.SetNonBlockingReads(false);
        m_link.ApplyTimeouts();
        if (kind == FlashImageKind::MainCode && !SetFusesAfterErase(m_link)) {
            m_link.SetNonBlockingReads(false);
            status = kMsgCannotSetFuses;
            progress.Hide();
            return 0;
        }
        ok = !marker || SetCodeValidMarker(m_link);
    }
    if (ok) {
        loader::SendLetter(m_link, loader::kEndTransfer, loader::kEndTransferMs);

        // Back to the default rate after the programmer, to the application's after main code.
        ok = m_link.ExitLoader(status, ToDefaultSpeed(kind)) != 0;
        for (int retry = 0; retry < kExitRetries && !ok; ++retry) {
            m_link.Pause(kExitRetryPauseMs);
            m_link.EnterLoader(status);
            ok = m_link.ExitLoader(status, ToDefaultSpeed(kind)) != 0;
        }
        m_link.Pause(kAfterExitMs);
        ok = ok && CheckFlashChecksum(status, kind);
    }
    if (!ok) {
        // Cleared even when the port cannot be reopened: the next opening must not
        // install the non-blocking reads.
        m_link.SetNonBlockingReads(false);
        std::string scratch;
        if (m_link.OpenPort(scratch)) {
            m_link.ApplyTimeouts();
            m_link.ExitLoader(scratch, ToDefaultSpeed(kind));
            m_link.ClosePort();
        }
        status = stepFailure.empty() ? std::string(kMsgProgrammingFailed) : stepFailure;
        progress.Hide();
        return 0;
    }

    if (kind == FlashImageKind::EepromProgrammer) {
        status = kMsgProgrammerFlashed;
    } else {
        for (int attempt = 0; attempt < kClockAttempts; ++attempt) {
            m_link.Pause(kClockPauseMs);
            if (SetDeviceClock(m_link)) break;
        }
        status = kMsgMainCodeFlashed;
    }
    m_link.ClosePort();
    progress.Hide();
    return 1;
}

}  // namespace qrd
