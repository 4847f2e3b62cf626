// Reading and writing the unit's settings memory through its loader, one byte
// per exchange, every byte confirmed by reading it back.
#include "flash/SettingsMemory.h"

#include <array>
#include <cstdint>

#include "flash/DeviceClock.h"
#include "flash/FlashMessages.h"
#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"
#include "settings/SettingsJournal.h"

namespace qrd {

namespace {

constexpr int kAttemptsPerAddress = 7;
constexpr int kExitRetries = 4;
constexpr uint32_t kExitRetryDelayMs = 2000;
constexpr int kClockAttempts = 3;
constexpr uint32_t kClockDelayMs = 100;

// Time limits of the settings exchanges, in milliseconds (the others are the loader's).
constexpr uint32_t kAddressLimitMs = 65;   // 'a', 'd'
constexpr uint32_t kReadByteLimitMs = 70;  // 'D'

// Reading must get past 3583; writing stops before it.
constexpr int kRequiredEnd = kSettingsWriteEnd;
constexpr int kProgressStep = 8;

constexpr int kWriteFirst = kSettingsWriteFirst;

constexpr const char* kStatusReadOk = "QRD 20 Settings Retrieval OK.";
constexpr const char* kStatusReadFailed = "QRD 20 Settings Retrieval FAILED.";
constexpr const char* kStatusWriteOk = "QRD 20 Settings Programmed OK.";
constexpr const char* kStatusWriteFailed = "QRD 20 Settings Programmed FAILED.";

bool IsWrittenAddress(int address) { return IsSettingsWriteAddress(address); }

// The opening and closing common to both transfers. transfer() runs with the
// loader at the fast rate and non-blocking reads, and says whether it succeeded.
template <typename Transfer>
int RunSettingsTransfer(CDeviceLink& link, std::string& status, IProgress& progress,
                        Transfer transfer, const char* okText, const char* failedText) {
    const int stateAtEntry = link.Identity().State();
    if (!link.EnterLoader(status)) return 0;
    if (!link.SetLoaderSpeed(1, status)) return 0;

    loader::SendLetter(link, loader::kBeginTransfer, loader::kBeginTransferMs);
    loader::SendLetter(link, loader::kProgramMode, loader::kProgramModeMs);
    if (!loader::SignatureAccepted(link)) {
        status = kMsgInvalidSignature;
        link.ClosePort();
        return 0;
    }

    progress.SetUnit(ProgressUnit::Bytes);
    progress.SetRange(0, kRequiredEnd);
    progress.SetPos(0);
    progress.Show();
    link.SetReadMode(true);

    const bool transferred = transfer();

    loader::SendLetter(link, loader::kEndTransfer, loader::kEndTransferMs);
    link.SetReadMode(false);

    // Back to the default rate when the EEPROM programmer ran before.
    const int toDefaultSpeed = stateAtEntry == kStateEepromProgrammer ? 1 : 0;
    int result = 0;
    if (transferred) {
        bool restarted = link.ExitLoader(status, toDefaultSpeed) != 0;
        for (int retry = 0; !restarted && retry < kExitRetries; ++retry) {
            link.Clock().SleepMs(kExitRetryDelayMs);
            link.EnterLoader(status);
            restarted = link.ExitLoader(status, toDefaultSpeed) != 0;
        }
        if (restarted) {
            if (link.Identity().State() != kStateEepromProgrammer) {
                // The clock is a courtesy; failing to set it is no error.
                for (int attempt = 0; attempt < kClockAttempts; ++attempt) {
                    link.Clock().SleepMs(kClockDelayMs);
                    if (SetDeviceClock(link)) break;
                }
            }
            status = okText;
            result = 1;
        } else {
            status = failedText;
        }
    } else {
        link.ExitLoader(status, toDefaultSpeed);
        status = failedText;
    }

    link.ClosePort();
    progress.Hide();
    return result;
}

}  // namespace

bool CSettingsMemory::ReadSettingsByte(int address, uint8_t& value) {
    const auto addressCommand = loader::AddressCommand(address);
    const std::array<uint8_t, 1> readCommand = {loader::kReadSetting};
    const BeforeResend again = loader::AddressAgain(m_link, address, kAddressLimitMs);
    bool delivered = false;
    for (int attempt = 0; attempt < kAttemptsPerAddress; ++attempt) {
        if (!m_link.SendExpectCr(addressCommand, kAddressLimitMs)) continue;
        std::array<uint8_t, 2> reply{};
        if (!m_link.SendAndReceive(readCommand, kReadByteLimitMs, reply, 1, again)) continue;
        // Two agreeing reads in a row confirm the byte.
        if (delivered && value == reply[0]) return true;
        value = reply[0];
        delivered = true;
    }
    return false;
}

int CSettingsMemory::ReadSettings(std::string& status, IProgress& progress,
                                  SettingsBuffer& oldSettings) {
    const CDeviceLink::OperationScope scope(m_link, "ReadSettings");
    auto transfer = [&]() {
        int address = 0;
        for (; address < kSettingsBytes; ++address) {
            if (!ReadSettingsByte(address, oldSettings[static_cast<size_t>(address)])) break;
            if (address % kProgressStep == 0) progress.SetPos(address);
        }
        // The tail of the memory is not part of the record: a read that got past it is enough.
        return address >= kRequiredEnd;
    };
    return RunSettingsTransfer(m_link, status, progress, transfer, kStatusReadOk,
                               kStatusReadFailed);
}

int CSettingsMemory::WriteSettings(std::string& status, IProgress& progress,
                                   const SettingsBuffer& newSettings) {
    int bytesWritten = 0;
    return WriteSettings(
        status, progress, [&](const SettingsBuffer&, int) { return &newSettings; }, bytesWritten);
}

int CSettingsMemory::WriteSettings(std::string& status, IProgress& progress,
                                   const SettingsChoice& choose, int& bytesWritten) {
    const CDeviceLink::OperationScope scope(m_link, "WriteSettings");
    auto transfer = [&]() { return WriteSettingsInSession(progress, choose, bytesWritten) != 0; };
    return RunSettingsTransfer(m_link, status, progress, transfer, kStatusWriteOk,
                               kStatusWriteFailed);
}

int CSettingsMemory::WriteSettingsInSession(IProgress& progress, const SettingsChoice& choose,
                                            int& bytesWritten) {
    bytesWritten = 0;
    // What the unit holds now, every byte read alike twice: it tells whose settings these
    // are (one garbled reply must not make them another unit's), and which bytes already
    // hold their new value.
    SettingsBuffer unit{};
    for (int address = 0; address < kRequiredEnd; ++address) {
        if (!ReadSettingsByte(address, unit[static_cast<size_t>(address)])) return 0;
        if (IsWrittenAddress(address) && address % kProgressStep == 0) progress.SetPos(address);
    }
    const SettingsBuffer* chosen = choose(unit, kRequiredEnd);
    if (!chosen) return 1;
    const SettingsBuffer& newSettings = *chosen;
    for (int address = kWriteFirst; address < kRequiredEnd; ++address) {
        if (!IsWrittenAddress(address)) continue;
        const uint8_t value = newSettings[static_cast<size_t>(address)];
        if (unit[static_cast<size_t>(address)] != value) {
            if (!WriteSettingsByte(address, value)) return 0;
            ++bytesWritten;
        }
        if (address % kProgressStep == 0) progress.SetPos(address);
    }
    return 1;
}

bool CSettingsMemory::WriteSettingsByte(int address, uint8_t value) {
    const auto addressCommand = loader::AddressCommand(address);
    const std::array<uint8_t, 2> writeCommand = {loader::kWriteSetting, value};
    const std::array<uint8_t, 1> readCommand = {loader::kReadSetting};
    const BeforeResend again = loader::AddressAgain(m_link, address, kAddressLimitMs);
    for (int attempt = 0; attempt < kAttemptsPerAddress; ++attempt) {
        if (!m_link.SendExpectCr(addressCommand, kAddressLimitMs)) continue;
        {
            const CDeviceLink::UnitWorkScope work(m_link);  // the byte's write holds the CR back
            if (!m_link.SendExpectCr(writeCommand, kAddressLimitMs, again)) continue;
        }
        if (!m_link.SendExpectCr(addressCommand, kAddressLimitMs)) continue;
        std::array<uint8_t, 2> reply{};
        if (!m_link.SendAndReceive(readCommand, kReadByteLimitMs, reply, 1, again)) continue;
        if (reply[0] == value) return true;
    }
    return false;
}

}  // namespace qrd
