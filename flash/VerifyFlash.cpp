// Reading the programmed flash back word by word and comparing it with the image.
#include <array>

#include "flash/DeviceClock.h"
#include "flash/FlashMessages.h"
#include "flash/FlashPayload.h"
#include "flash/FlashProgrammer.h"
#include "flash/FlashReadBack.h"
#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

// After a verified exit, the unit's clock is set in up to three tries, each after a 200 ms pause.
// A clock that will not set does not fail the verify.
constexpr int kClockAttempts = 3;
constexpr uint32_t kClockPauseMs = 200;

}  // namespace

int CFlashProgrammer::VerifyFlash(std::string& status, IProgress& progress, FlashImageKind kind) {
    const CDeviceLink::OperationScope scope(m_link, "VerifyFlash");
    // With a loader version of zero, a round trip through the loader comes first. An exit that
    // fails there is reported as code that failed to boot, and nothing is read.
    if (m_link.Identity().LoaderVersion() == 0) {
        if (!m_link.EnterLoader(status)) return 0;
        if (!m_link.ExitLoader(status, ToDefaultSpeed(kind))) {
            status = kMsgCodeFailedToBoot;
            return 0;
        }
    }
    const FlashImage image = SelectFlashImage(m_link.Identity(), kind);
    m_flashWords = ProgrammedWords(image);

    // The read-back runs with the loader at the fast rate. It opens with the begin-transfer and
    // program-mode letters, and their replies are not checked.
    if (!m_link.EnterLoader(status) || !m_link.SetLoaderSpeed(1, status)) return 0;
    loader::SendLetter(m_link, loader::kBeginTransfer, loader::kBeginTransferMs);
    loader::SendLetter(m_link, loader::kProgramMode, loader::kProgramModeMs);

    if (!loader::SignatureAccepted(m_link)) {
        status = kMsgInvalidSignature;
        m_link.ClosePort();
        return 0;
    }

    progress.SetUnit(ProgressUnit::Pages);
    // The bar counts pages of the image. The read-back is given a start of 0 here, where
    // ProgramFlash starts it after its written pages.
    progress.SetRange(0, m_flashWords / kFlashPageWords);
    progress.SetPos(0);
    progress.Show();
    m_link.SetNonBlockingReads(true);
    m_link.ApplyTimeouts();
    const bool allRead =
        ReadBackFlashWords(m_link, image, m_flashWords, progress, 0) == m_flashWords;
    if (!allRead) progress.Hide();

    // Non-blocking reads are cleared before any reopening. The port may have closed during a
    // failed read-back, so it is reopened for the end-transfer letter and the exit; a failed
    // reopen is ignored.
    m_link.SetNonBlockingReads(false);
    if (!m_link.IsOpen()) {
        std::string scratch;
        m_link.OpenPort(scratch);
    }
    m_link.ApplyTimeouts();
    loader::SendLetter(m_link, loader::kEndTransfer, loader::kEndTransferMs);

    int result = 0;
    // The exit is tried even after a failed read-back, so the unit is asked to leave the loader
    // either way. Only an exit that succeeds after a complete read-back returns 1.
    if (m_link.ExitLoader(status, ToDefaultSpeed(kind)) && allRead) {
        for (int attempt = 0; attempt < kClockAttempts; ++attempt) {
            m_link.Pause(kClockPauseMs);
            if (SetDeviceClock(m_link)) break;
        }
        status = kMsgVerifiedOk;
        result = 1;
    } else {
        status = kMsgVerifyFailed;
    }
    m_link.ClosePort();
    progress.Hide();
    return result;
}

}  // namespace qrd
