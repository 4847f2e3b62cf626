// Fuse bytes set around the chip erase, by loader generation.
#include "flash/FuseRules.h"

#include <array>
#include <span>

#include "flash/LoaderCommands.h"
#include "link/DeviceLink.h"

namespace qrd {

namespace {

// A fuse byte is right when (value AND mask) == wanted; it is written as `written`.
struct FuseTarget {
    char letter;
    uint8_t mask;
    uint8_t wanted;
    uint8_t written;
};

struct FuseRule {
    int minLoaderVersion;
    std::span<const FuseTarget> beforeErase;
    std::span<const FuseTarget> afterErase;
};

constexpr uint8_t kWholeByte = 0xFF;
constexpr int kFuseWriteRounds = 3;

// ATmega128: EEPROM-preserve on (0xD1) during the erase so the settings survive, then off
// (0xD9); 0xFD keeps the ATmega103-compatible mode.
constexpr FuseTarget kMega128Before[] = {
    {loader::kHighFuse, kWholeByte, 0xD1, 0xD1},
    {loader::kLowFuse, kWholeByte, 0xD0, 0xD0},
    {loader::kExtendedFuse, kWholeByte, 0xFD, 0xFD},
};
constexpr FuseTarget kMega128After[] = {{loader::kHighFuse, kWholeByte, 0xD9, 0xD9}};
constexpr FuseTarget kMega103Before[] = {{loader::kLowFuse, 0x2F, 0x07, 0xB7}};
constexpr FuseTarget kMega103After[] = {{loader::kLowFuse, 0x2F, 0x0E, 0xBE}};

// First rule whose minimum version the loader reaches.
constexpr FuseRule kFuseRules[] = {
    {loader::kMega128LoaderVersion, kMega128Before, kMega128After},
    {0, kMega103Before, kMega103After},
};

const FuseRule& RuleFor(int loaderVersion) {
    for (const FuseRule& rule : kFuseRules) {
        if (loaderVersion >= rule.minLoaderVersion) return rule;
    }
    return kFuseRules[std::size(kFuseRules) - 1];
}

// Reads the fuse byte; false when it does not come.
bool ReadFuse(CDeviceLink& link, char letter, uint8_t& value) {
    const uint8_t command[] = {static_cast<uint8_t>(letter)};
    std::array<uint8_t, 2> reply{};
    if (!link.SendAndReceive(command, loader::kFuseReadMs, reply, 1)) return false;
    value = reply[0];
    return true;
}

// The ATmega103's fuse byte is judged by some of its bits only.
int SetMaskedFuse(CDeviceLink& link, const FuseTarget& target) {
    uint8_t value = 0;
    if (!ReadFuse(link, target.letter, value)) return 0;
    for (int round = 0; (value & target.mask) != target.wanted; ++round) {
        const uint8_t write[] = {static_cast<uint8_t>(target.letter + 0x20), target.written};
        if (round == kFuseWriteRounds || !link.SendExpectCr(write, loader::kFuseWriteMs) ||
            !ReadFuse(link, target.letter, value)) {
            return 0;
        }
    }
    return 1;
}

int SetFuses(CDeviceLink& link, std::span<const FuseTarget> targets) {
    for (const FuseTarget& target : targets) {
        const bool exact = target.mask == kWholeByte && target.written == target.wanted;
        const int ok =
            exact ? link.SetFuseByte(target.letter, target.wanted) : SetMaskedFuse(link, target);
        if (!ok) {
            link.ClosePort();
            return 0;
        }
    }
    return 1;
}

}  // namespace

int SetFusesBeforeErase(CDeviceLink& link) {
    return SetFuses(link, RuleFor(link.Identity().LoaderVersion()).beforeErase);
}

int SetFusesAfterErase(CDeviceLink& link) {
    return SetFuses(link, RuleFor(link.Identity().LoaderVersion()).afterErase);
}

}  // namespace qrd
