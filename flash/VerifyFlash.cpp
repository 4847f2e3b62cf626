// Reading the programmed flash back word by word and comparing it with the image.
#include <array>

#include "flash/FlashMessages.h"
#include "flash/FlashPayload.h"
#include "flash/FlashReadBack.h"
#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

constexpr int kClockAttempts = 3;
constexpr uint32_t kClockPauseMs = 200;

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
    const bool allRead = ReadBackFlashWords(*this, image, m_flashWords, progress, 0) == m_flashWords;
    if (!allRead) progress.Hide();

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
