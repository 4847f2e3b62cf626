// Reading the programmed flash back word by word and comparing it with the image.
#include <array>

#include "flash/FlashMessages.h"
#include "flash/FlashPayload.h"
#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

constexpr int kWordAttempts = 3;
constexpr int kClockAttempts = 3;
constexpr uint32_t kClockPauseMs = 200;

// Reads word by word from address 0 (the loader advances by itself); a word that does
// not match is read again from its own address. Returns the count of words accepted.
int ReadBackWords(CDeviceLink& link, FlashImage image, int words, IProgress& progress) {
    if (!link.SendExpectCr(loader::AddressCommand(0), loader::kVerifyAddressMs)) return 0;
    const uint8_t read[] = {loader::kReadWord};
    for (int i = 0; i < words; ++i) {
        if (i % kFlashPageWords == 0) progress.SetPos(i / kFlashPageWords);
        bool accepted = false;
        for (int attempt = 0; attempt < kWordAttempts && !accepted; ++attempt) {
            std::array<uint8_t, 3> reply{};
            accepted = link.SendAndReceive(read, loader::kReadWordMs, reply, 2,
                                           loader::AddressAgain(link, i, loader::kVerifyAddressMs)) &&
                       (reply[0] << 8 | reply[1]) == ImageWord(image, i);
            // A lost or wrong reply may have moved the loader's address: set it back.
            if (!accepted && attempt + 1 < kWordAttempts) {
                link.SendExpectCr(loader::AddressCommand(i), loader::kVerifyAddressMs);
            }
        }
        if (!accepted) {
            progress.Hide();
            return i;
        }
    }
    return words;
}

}  // namespace

int CDeviceLink::VerifyFlash(std::string& status, IProgress& progress, int eeProgrammer) {
    OperationScope scope(*this, "VerifyFlash");
    if (m_loaderVersion == 0) {
        if (!EnterLoader(status)) return 0;
        if (!ExitLoader(status, eeProgrammer)) {
            status = kMsgCodeFailedToBoot;
            return 0;
        }
    }
    const FlashImage image = SelectFlashImage(eeProgrammer);
    m_flashWords = ProgrammedWords(image);

    if (!EnterLoader(status) || !SetLoaderSpeed(1, status)) return 0;
    loader::SendLetter(*this, loader::kBeginTransfer, loader::kBeginTransferMs);
    loader::SendLetter(*this, loader::kProgramMode, loader::kProgramModeMs);

    if (!loader::SignatureAccepted(*this)) {
        status = kMsgInvalidSignature;
        ClosePort();
        return 0;
    }

    progress.SetUnit(ProgressUnit::Pages);
    progress.SetRange(0, m_flashWords / kFlashPageWords);
    progress.SetPos(0);
    progress.Show();
    m_nonBlockingReads = 1;
    ApplyTimeouts();
    const bool allRead = ReadBackWords(*this, image, m_flashWords, progress) == m_flashWords;

    m_nonBlockingReads = 0;
    if (!IsOpen()) {
        std::string scratch;
        OpenPort(scratch);
    }
    ApplyTimeouts();
    loader::SendLetter(*this, loader::kEndTransfer, loader::kEndTransferMs);

    int result = 0;
    if (ExitLoader(status, eeProgrammer) && allRead) {
        for (int attempt = 0; attempt < kClockAttempts; ++attempt) {
            DelayMs(kClockPauseMs);
            if (SetDeviceClock()) break;
        }
        status = kMsgVerifiedOk;
        result = 1;
    } else {
        status = kMsgVerifyFailed;
    }
    ClosePort();
    progress.Hide();
    return result;
}

}  // namespace qrd
