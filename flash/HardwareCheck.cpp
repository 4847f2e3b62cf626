// The hardware check: zone power-up, then the DSP's identity read through debug mode.
#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "flash/FlashMessages.h"
#include "flash/FlashProgrammer.h"
#include "link/DeviceLink.h"
#include "link/LinkCommands.h"

namespace qrd {

namespace {

// DSP type in the memory read, then identity in the second read: board code and result.
struct DspIdentity {
    std::string_view identity;
    int board;
    HardwareFit result;
    std::string_view message;
};

struct DspType {
    std::string_view type;
    std::span<const DspIdentity> identities;
};

constexpr DspIdentity k56367[] = {
    {"2f0206", kDspBoardBt4, HardwareFit::Fits, kMsgNewDspFound},
    {"2e0205", kDspBoardBt3, HardwareFit::Fits, kMsgNewDspFound},
};
constexpr DspIdentity k56366[] = {
    {"2e0203", kDspBoardOlder, HardwareFit::DoesNotFit, kMsgNotApplicable}};
constexpr DspType kDspTypes[] = {{"367", k56367}, {"366", k56366}};

// A memory read that shows no DSP at all; seen twice it means a BT4 board.
constexpr std::string_view kNoDsp = "     0";
constexpr int kNoDspBoard = kDspBoardBt4;

constexpr size_t kLineBytes = 64;
using Line = std::array<uint8_t, kLineBytes + 1>;

constexpr uint32_t kIdentifyMs = 1000;
constexpr std::string_view kVersionTag = "20 Version";
constexpr double kMinVersion = 2.0;

constexpr std::string_view kZoneQuery = "P1P?\n";
constexpr uint32_t kZoneQueryMs = 200;
constexpr size_t kZoneReplyBytes = 5;
constexpr std::string_view kZoneOn = "P1P1";
constexpr std::string_view kZoneOff = "P1P0";
constexpr std::string_view kPowerOn = "P1P1\n";
constexpr std::string_view kZoneS4 = "P1S4\n";
constexpr std::string_view kZoneM1 = "P1M1\n";
constexpr std::string_view kSetup = "SST0\n";
constexpr uint32_t kSetupMs = 2000;
constexpr uint32_t kZoneCommandMs = 200;
constexpr uint32_t kZoneS4Ms = 400;
constexpr uint32_t kPowerUpMs = 4000;

// Power-up wait: 30 s from t0; a late "off" moves t0 so that at least 20 s remain.
constexpr uint32_t kWaitLimitMs = 30000;
constexpr uint32_t kExtendAfterMs = 20000;
constexpr uint32_t kExtendBackMs = 10000;
// A unit that keeps reporting the zone off would otherwise extend the wait forever.
constexpr uint32_t kWaitCapMs = 60000;

constexpr uint32_t kSettleMs = 1000;
constexpr int kDiscardReads = 1001;

constexpr std::string_view kSetLow = "dla4fe\n";
constexpr std::string_view kSetHigh = "dlo401\n";
constexpr uint32_t kSetAddressMs = 50;
constexpr std::string_view kReadType = "ds281fff50\n";
constexpr std::string_view kReadIdentity = "ds3840001ff10030\n";
constexpr uint32_t kReadMs = 150;

std::string_view Text(const Line& line) {
    const std::string_view all(reinterpret_cast<const char*>(line.data()), kLineBytes);
    return all.substr(0, all.find('\0'));
}

bool Contains(const Line& line, std::string_view fragment) {
    return Text(line).find(fragment) != std::string_view::npos;
}

// White space as "%s" and "%f" skip it.
constexpr std::string_view kBlank = " \t\r\n\v\f";

std::string_view SkipItem(std::string_view text) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(kBlank)));
    text.remove_prefix(std::min(text.size(), text.find_first_of(kBlank)));
    return text;
}

// "%s%s%f" from the version tag on: the third item as a number, when there is one.
bool ReadVersion(std::string_view from, double& version) {
    std::string_view rest = SkipItem(SkipItem(from));
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(kBlank)));
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
    return error == std::errc() && end != rest.data();
}

// The board the check found, on the link's record of the unit.
void NoteDspBoard(CDeviceLink& link, int board) {
    CUnitIdentity unit = link.Identity();
    unit.SetDspBoard(board);
    link.Assume(unit);
}

}  // namespace

int CFlashProgrammer::CheckHardware(std::string& status) {
    const CDeviceLink::OperationScope scope(m_link, "CheckHardware");
    Line line{};
    m_link.QueryLine(AsBytes(kCmdIdentify), kIdentifyMs, line, kLineBytes);
    const size_t tag = Text(line).find(kVersionTag);
    if (tag != std::string_view::npos) {
        double version = 0;
        if (ReadVersion(Text(line).substr(tag), version) && version >= kMinVersion) {
            status = kMsgFoundVersion2;
        }
    } else {
        m_link.ExitDebugMode(status);
    }
    m_link.SendExpectNl(AsBytes(kSetup), kSetupMs);

    // Zone 1: the set-up commands, after switching it on when it is off.
    auto queryZone = [&] {
        line = {};
        m_link.QueryLine(AsBytes(kZoneQuery), kZoneQueryMs, line, kZoneReplyBytes);
    };
    queryZone();
    if (Contains(line, kZoneOn)) {
        m_link.SendExpectNl(AsBytes(kZoneM1), kZoneCommandMs);
        m_link.SendExpectNl(AsBytes(kZoneS4), kZoneS4Ms);
    } else {
        m_link.SendExpectNl(AsBytes(kPowerOn), kZoneCommandMs);
        m_link.SendExpectNl(AsBytes(kZoneS4), kZoneS4Ms);
        m_link.SendExpectNl(AsBytes(kZoneM1), kZoneCommandMs);
        m_link.Pause(kPowerUpMs);
    }

    // Wait for power-up; running out of time is no error, the identity read decides.
    const uint32_t start = m_link.Clock().NowMs();
    uint32_t t0 = start;
    uint32_t tLast = t0;
    queryZone();
    while (!Contains(line, kZoneOn)) {
        if (Contains(line, kZoneOff)) {
            m_link.SendExpectNl(AsBytes(kPowerOn), kZoneCommandMs);
            m_link.Pause(kPowerUpMs);
            m_link.SendExpectNl(AsBytes(kZoneS4), kZoneS4Ms);
            m_link.SendExpectNl(AsBytes(kZoneM1), kZoneCommandMs);
            if (tLast - t0 > kExtendAfterMs) t0 = tLast - kExtendBackMs;
        }
        tLast = m_link.Clock().NowMs();
        if (tLast - t0 >= kWaitLimitMs || tLast - start >= kWaitCapMs) break;
        queryZone();
    }

    if (!m_link.EnterDebugMode(status)) {
        m_link.ClosePort();
        return Conclude(HardwareFit::Undetermined);
    }
    m_link.Pause(kSettleMs);
    std::array<uint8_t, kLineBytes> discard{};
    for (int read = 0; read < kDiscardReads; ++read) {
        size_t received = 0;
        if (!m_link.ReadAvailable(discard, received) || received == 0) break;
    }

    // DSP type; a "no DSP" answer is asked once more and the second answer counts.
    auto readType = [&] {
        m_link.SendExpectNl(AsBytes(kSetLow), kSetAddressMs);
        m_link.SendExpectNl(AsBytes(kSetHigh), kSetAddressMs);
        line = {};
        m_link.QueryLine(AsBytes(kReadType), kReadMs, line, kLineBytes);
    };
    readType();
    if (Contains(line, kNoDsp)) readType();

    const auto type = std::find_if(std::begin(kDspTypes), std::end(kDspTypes),
                                   [&](const DspType& t) { return Contains(line, t.type); });
    if (type != std::end(kDspTypes)) {
        Line identity{};
        m_link.QueryLine(AsBytes(kReadIdentity), kReadMs, identity, kLineBytes);
        for (const DspIdentity& known : type->identities) {
            if (!Contains(identity, known.identity)) continue;
            // A supported board is recorded before the monitor is left, so that an EEPROM
            // programmer banner met on the way out has the last word; an unsupported one after.
            const bool supported = known.result == HardwareFit::Fits;
            if (supported) NoteDspBoard(m_link, known.board);
            m_link.ExitDebugMode(status);
            if (!supported) NoteDspBoard(m_link, known.board);
            status = known.message;
            return Conclude(known.result);
        }
    } else if (Contains(line, kNoDsp)) {
        // No status text; the unit stays in its debug mode.
        NoteDspBoard(m_link, kNoDspBoard);
        return Conclude(HardwareFit::Fits);
    }
    NoteDspBoard(m_link, kDspBoardUnknown);
    m_link.ExitDebugMode(status);
    status = kMsgNotApplicable;
    return Conclude(HardwareFit::Undetermined);
}

int CFlashProgrammer::Conclude(HardwareFit fit) {
    m_hardwareFit = fit;
    return fit == HardwareFit::Fits ? 1 : 0;
}

}  // namespace qrd
