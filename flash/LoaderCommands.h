// The loader's flash, fuse and settings-memory commands and the time limits the
// installer gives each one (milliseconds).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "link/DeviceLink.h"

namespace qrd::loader {

// Command letters; each is acknowledged by CR or answered by a fixed number of bytes.
inline constexpr uint8_t kProgramMode = 'P';    // CR
inline constexpr uint8_t kSignature = 's';      // 3 bytes, last signature byte first
inline constexpr uint8_t kReadFuse = 'F';       // 1 byte (low fuse byte on an ATmega128)
inline constexpr uint8_t kWriteFuse = 'f';      // + value; CR
inline constexpr uint8_t kChipErase = 'e';      // CR
inline constexpr uint8_t kSetAddress = 'a';     // + high, low; CR
inline constexpr uint8_t kLoadWords = 'C';      // + 0x10 + 32 data bytes; CR
inline constexpr uint8_t kWritePage = 'm';      // + high, low of the page's first word; CR
inline constexpr uint8_t kReadWord = 'R';       // 2 bytes, high byte first; address advances
inline constexpr uint8_t kWriteSetting = 'd';   // + value; CR
inline constexpr uint8_t kReadSetting = 'D';    // 1 byte
inline constexpr uint8_t kBeginTransfer = 'x';  // CR
inline constexpr uint8_t kEndTransfer = 'y';    // CR

// Fuse bytes of the ATmega128, read with the letter and written with letter + 0x20.
inline constexpr char kHighFuse = 'G';
inline constexpr char kLowFuse = 'F';
inline constexpr char kExtendedFuse = 'J';

// Words per 'C' block and blocks per page.
inline constexpr uint8_t kBlockWords = 0x10;
inline constexpr int kBlocksPerPage = 8;
inline constexpr int kBlockBytes = 2 * kBlockWords;

// Time limits.
inline constexpr uint32_t kProgramModeMs = 100;
inline constexpr uint32_t kSignatureMs = 80;
inline constexpr uint32_t kFuseReadMs = 20;
inline constexpr uint32_t kFuseWriteMs = 100;
inline constexpr uint32_t kChipEraseMs = 100;
inline constexpr uint32_t kPageAddressMs = 100;
inline constexpr uint32_t kLoadWordsMs = 200;
inline constexpr uint32_t kWritePageMs = 200;
inline constexpr uint32_t kMarkerMs = 35;
inline constexpr uint32_t kBeginTransferMs = 35;
inline constexpr uint32_t kEndTransferMs = 35;
inline constexpr uint32_t kVerifyAddressMs = 120;
inline constexpr uint32_t kReadWordMs = 140;

// Settings-memory bytes 0 and 1: 0x00 while the flash is programmed, 'v' once it is valid.
inline constexpr std::array<uint8_t, 2> kMarkerAddresses = {0x00, 0x01};
inline constexpr uint8_t kMarkerCleared = 0x00;
inline constexpr uint8_t kMarkerValid = 'v';
inline constexpr int kMarkerAttempts = 6;

// Loader versions from this one on drive an ATmega128 in its ATmega103 mode.
inline constexpr int kMega128LoaderVersion = 300;

// Sends one command letter and waits limitMs for its CR; 1 when it came.
inline int SendLetter(CDeviceLink& link, uint8_t letter, uint32_t limitMs) {
    const std::array<uint8_t, 1> command = {letter};
    return link.SendExpectCr(command, limitMs);
}

// Signature test of the loader's 's' reply (a text: it ends at its first zero byte), by
// loader generation; 1 when it names the processor the loader drives.
int TestSignature(std::span<const uint8_t> reply, int loaderVersion);

// Sends 's' and tests whatever of the three signature bytes arrives in time (the
// opening of a verification or a settings transfer).
bool SignatureAccepted(CDeviceLink& link);

inline constexpr std::array<uint8_t, 3> AddressCommand(int address) {
    return {kSetAddress, static_cast<uint8_t>((address >> 8) & 0xFF),
            static_cast<uint8_t>(address & 0xFF)};
}

// Sets the address again before a command that moves it ('C', 'R', 'd', 'D') is resent,
// so that the resend acts where the first sending did, whatever the unit made of that one.
inline BeforeResend AddressAgain(CDeviceLink& link, int address, uint32_t limitMs) {
    return [&link, address, limitMs] {
        return link.SendExpectCr(AddressCommand(address), limitMs) != 0;
    };
}

}  // namespace qrd::loader
