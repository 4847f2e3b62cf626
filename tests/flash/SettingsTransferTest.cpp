// Settings memory read and write against the in-process simulated unit, with a
// port wrapper that scripts what the unit's settings bytes read back as and which
// address commands go unacknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "flash/SettingsMemory.h"
#include "link/DeviceLink.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrd::SettingsBuffer;

constexpr uint8_t kCr = 0x0D;

// What the wrapper changes and what it saw.
struct Script {
    std::map<int, std::deque<uint8_t>> readValues;  // 'D' replies per address, in order
    std::map<int, int> acksKept;                    // 'a' acks per address before all are lost
    std::vector<int> addressesSent;                 // every 'a' address
    std::vector<int> addressesWritten;              // address of every 'd'
    std::map<int, int> readsPerAddress;             // 'D' per address
    int exitsSwallowed = 0;                         // loader exits ('X') that never reach the unit
    int badSignatureByte = -1;                      // >= 0: first byte of the 's' reply

    int address = -1;
    bool replaceNextByte = false;
    uint8_t replacement = 0;
    bool dropNextCr = false;
};

class CScriptedPort : public qrd::ISerialPort {
public:
    CScriptedPort(std::unique_ptr<qrd::ISerialPort> inner, Script& script)
        : m_inner(std::move(inner)), m_script(script) {}

    bool GetLineSettings(uint32_t& baud) override { return m_inner->GetLineSettings(baud); }
    bool SetLineSettings(uint32_t baud) override { return m_inner->SetLineSettings(baud); }
    bool FlushOutput() override { return m_inner->FlushOutput(); }
    bool GetTimeouts() override { return m_inner->GetTimeouts(); }
    bool SetTimeouts(qrd::TimeoutSet set) override { return m_inner->SetTimeouts(set); }
    bool Purge() override { return m_inner->Purge(); }
    bool WaitReadable(uint32_t timeoutMs) override { return m_inner->WaitReadable(timeoutMs); }

    bool Write(std::span<const uint8_t> data, size_t& written) override {
        Script& s = m_script;
        if (data.size() == 3 && data[0] == 'a') {
            s.address = (data[1] << 8) | data[2];
            s.addressesSent.push_back(s.address);
            auto kept = s.acksKept.find(s.address);
            if (kept != s.acksKept.end()) {
                if (kept->second > 0)
                    --kept->second;
                else
                    s.dropNextCr = true;
            }
        } else if (data.size() == 2 && data[0] == 'd') {
            s.addressesWritten.push_back(s.address);
        } else if (data.size() == 1 && data[0] == 's' && s.badSignatureByte >= 0) {
            s.replaceNextByte = true;
            s.replacement = static_cast<uint8_t>(s.badSignatureByte);
        } else if (data.size() == 1 && data[0] == 'D') {
            ++s.readsPerAddress[s.address];
            auto values = s.readValues.find(s.address);
            if (values != s.readValues.end() && !values->second.empty()) {
                s.replaceNextByte = true;
                s.replacement = values->second.front();
                values->second.pop_front();
            }
        }
        if (data.size() == 1 && data[0] == 'X' && s.exitsSwallowed > 0) {
            --s.exitsSwallowed;
            written = data.size();
            return true;
        }
        return m_inner->Write(data, written);
    }

    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        if (!m_inner->Read(buffer, received)) return false;
        Script& s = m_script;
        if (received > 0 && s.replaceNextByte) {
            buffer[0] = s.replacement;
            s.replaceNextByte = false;
        }
        if (received > 0 && s.dropNextCr) {
            for (size_t i = 0; i < received; ++i)
                if (buffer[i] == kCr) buffer[i] = 0x00;
            s.dropNextCr = false;
        }
        return true;
    }

private:
    std::unique_ptr<qrd::ISerialPort> m_inner;
    Script& m_script;
};

class CScriptedPorts : public qrd::IPortProvider {
public:
    CScriptedPorts(qrd::IPortProvider& inner, Script& script) : m_inner(inner), m_script(script) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        auto port = m_inner.Open(comName, error);
        if (!port) return port;
        return std::make_unique<CScriptedPort>(std::move(port), m_script);
    }

private:
    qrd::IPortProvider& m_inner;
    Script& m_script;
};

struct ProgressLog : qrd::IProgress {
    int low = -1, high = -1;
    std::vector<int> positions;
    bool visible = false;
    int shows = 0, hides = 0;
    void SetRange(int l, int h) override { low = l, high = h; }
    void SetPos(int pos) override { positions.push_back(pos); }
    void Show() override { visible = true, ++shows; }
    void Hide() override { visible = false, ++hides; }
};

class SettingsTransferTest : public ::testing::Test {
protected:
    void Start(qrdsim::SimOptions options = {}) {
        m_sim = std::make_unique<qrdtest::CInProcessSim>(options);
        m_ports = std::make_unique<CScriptedPorts>(m_sim->Ports(), m_script);
        m_link = std::make_unique<qrd::CDeviceLink>(*m_ports, m_sim->Clock());
        ASSERT_EQ(m_link->FindDevice(m_status), 1) << m_status;
        ASSERT_EQ(m_link->OpenPort(m_status), 1) << m_status;
    }
    const std::vector<uint8_t>& UnitSettings() { return m_sim->Unit().Memories().settings; }

    Script m_script;
    std::unique_ptr<qrdtest::CInProcessSim> m_sim;
    std::unique_ptr<CScriptedPorts> m_ports;
    std::unique_ptr<qrd::CDeviceLink> m_link;
    ProgressLog m_progress;
    std::string m_status;
};

TEST_F(SettingsTransferTest, ReadsWholeMemoryAndRestartsTheCode) {
    Start();
    SettingsBuffer old{};
    ASSERT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), 1);
    EXPECT_EQ(m_status, "QRD 20 Settings Retrieval OK.");
    EXPECT_TRUE(std::equal(old.begin(), old.end(), UnitSettings().begin()));
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
    EXPECT_NE(m_sim->Unit().ClockDay(), 0);  // the clock is set after the restart
    EXPECT_EQ(m_progress.low, 0);
    EXPECT_EQ(m_progress.high, 3584);
    EXPECT_EQ(m_progress.shows, 1);
    EXPECT_EQ(m_progress.hides, 1);
    EXPECT_FALSE(m_progress.visible);
    // One position per 8 addresses, beyond the bar's range at the end.
    ASSERT_EQ(m_progress.positions.size(), 1u + 4096 / 8);
    EXPECT_EQ(m_progress.positions.back(), 4088);
    // Two agreeing reads per byte, no more.
    EXPECT_EQ(m_script.readsPerAddress[1234], 2);
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_reads"), 2u * 4096);
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 0u);
}

struct ReadCase {
    const char* name;
    int address;
    std::vector<uint8_t> values;  // what 'D' returns at the address, in order
    int acksKept;                 // -1: all 'a' acks kept
    int result;
    int readsAtAddress;
    bool endsThere;  // the transfer stops at the address
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsReadCases : public SettingsTransferTest,
                          public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadCases, ConfirmsEachByteByTwoAgreeingReads) {
    const ReadCase& c = GetParam();
    Start();
    m_script.readValues[c.address] = {c.values.begin(), c.values.end()};
    if (c.acksKept >= 0) m_script.acksKept[c.address] = c.acksKept;
    SettingsBuffer old;
    old.fill(0xEE);
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), c.result);
    EXPECT_EQ(m_status,
              c.result ? "QRD 20 Settings Retrieval OK." : "QRD 20 Settings Retrieval FAILED.");
    EXPECT_EQ(m_script.readsPerAddress[c.address], c.readsAtAddress);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_progress.visible);
    // The address holds the last value read there; nothing after it was read.
    if (!c.values.empty() && c.readsAtAddress > 0) {
        EXPECT_EQ(old[c.address], c.values[c.readsAtAddress - 1]);
    }
    EXPECT_EQ(old[c.address + 1], c.endsThere ? 0xEE : UnitSettings()[c.address + 1]);
    // The unit runs its code again either way.
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadCases,
    ::testing::Values(
        ReadCase{"ThirdReadConfirms", 100, {0x5A, 0x5B, 0x5B}, -1, 1, 3, false},
        ReadCase{"SeventhReadConfirms", 200, {1, 2, 3, 4, 5, 6, 6}, -1, 1, 7, false},
        ReadCase{"NeverTwiceAlikeAt3600StillSucceeds", 3600, {1, 2, 3, 4, 5, 6, 7}, -1, 1, 7, true},
        ReadCase{"NeverTwiceAlikeAt3583Fails", 3583, {1, 2, 3, 4, 5, 6, 7}, -1, 0, 7, true},
        // Only the first address command is acknowledged: one byte read, never confirmed.
        ReadCase{"UnacknowledgedAddressNeverConfirms", 300, {0x42, 0x42, 0x42}, 1, 0, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTransferTest, WritesOnlyTheRecordRangesAndConfirmsEachByte) {
    Start();
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer fresh;
    // Every byte differs from the unit's, so every written address is written.
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = static_cast<uint8_t>(before[i] ^ (1 + (i * 7) % 255));

    ASSERT_EQ(qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, fresh), 1)
        << m_status;
    EXPECT_EQ(m_status, "QRD 20 Settings Programmed OK.");

    const std::vector<uint8_t>& after = UnitSettings();
    for (int i = 0; i < qrd::kSettingsBytes; ++i) {
        bool written = (i >= 16 && i < 64) || (i >= 96 && i < 3584);
        ASSERT_EQ(after[i], written ? fresh[i] : before[i]) << "address " << i;
    }
    // The session reads the record first; writes go to the written ranges only.
    for (int a : m_script.addressesSent) ASSERT_LT(a, 3584) << "address " << a;
    for (int a : m_script.addressesWritten)
        ASSERT_TRUE((a >= 16 && a < 64) || (a >= 96 && a < 3584)) << "address " << a;
    EXPECT_EQ(m_script.addressesWritten.size(), 3536u);
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 3536u);
    for (int pos : m_progress.positions) {
        EXPECT_EQ(pos % 8, 0);
        EXPECT_FALSE(pos >= 64 && pos <= 88) << pos;
    }
    EXPECT_EQ(m_progress.positions.back(), 3576);
    EXPECT_FALSE(m_progress.visible);
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

TEST_F(SettingsTransferTest, WritesOnlyTheBytesThatDifferAfterTwoAgreeingReadsOfTheRecord) {
    Start();
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer fresh{};
    std::copy(before.begin(), before.end(), fresh.begin());
    for (int a : {10, 20, 70, 500, 3583, 3600}) fresh[a] ^= 0x33;  // 10, 70, 3600: never written

    int written = -1;
    ASSERT_EQ(
        qrd::CSettingsMemory(*m_link).WriteSettings(
            m_status, m_progress, [&](const SettingsBuffer&, int) { return &fresh; }, written),
        1)
        << m_status;
    EXPECT_EQ(written, 3);
    EXPECT_EQ(m_script.addressesWritten, (std::vector<int>{20, 500, 3583}));
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 3u);
    std::vector<uint8_t> expected = before;
    for (int a : {20, 500, 3583}) expected[a] = fresh[a];
    EXPECT_EQ(UnitSettings(), expected);
    // Two agreeing reads of every byte up to 3583, and the read-back of each byte written.
    EXPECT_EQ(m_script.readsPerAddress[0], 2);
    EXPECT_EQ(m_script.readsPerAddress[70], 2);
    EXPECT_EQ(m_script.readsPerAddress[21], 2);
    EXPECT_EQ(m_script.readsPerAddress[500], 3);
    EXPECT_EQ(m_script.readsPerAddress.count(3584), 0u);
}

TEST_F(SettingsTransferTest, TheChoiceSeesTheUnitAndMayWriteNothing) {
    // A weak reply at one address: the choice still sees what the memory holds there.
    qrdsim::SimOptions options;
    options.faults.settingsBadReads = {{1234, 1}};
    Start(options);
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer seen{};
    int known = 0;
    int written = -1;
    auto chooseNothing = [&](const SettingsBuffer& unit, int bytes) -> const SettingsBuffer* {
        seen = unit;
        known = bytes;
        return nullptr;
    };
    ASSERT_EQ(
        qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, chooseNothing, written),
        1)
        << m_status;
    EXPECT_EQ(written, 0);
    EXPECT_EQ(known, 3584);
    EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + 3584, before.begin()));
    EXPECT_TRUE(m_script.addressesWritten.empty());
    EXPECT_EQ(UnitSettings(), before);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

TEST_F(SettingsTransferTest, WriteRetriesAByteThatDidNotStick) {
    qrdsim::SimOptions options;
    options.faults.settingsBadWrites = {{500, 6}};  // the seventh write sticks
    Start(options);
    SettingsBuffer fresh{};
    std::copy(UnitSettings().begin(), UnitSettings().end(), fresh.begin());
    fresh[500] ^= 0xFF;
    ASSERT_EQ(qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, fresh), 1)
        << m_status;
    EXPECT_EQ(UnitSettings()[500], fresh[500]);
}

TEST_F(SettingsTransferTest, FailedWriteLeavesEarlierBytesNewAndLaterOnesOld) {
    Start();
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer fresh;
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<uint8_t>(before[i] + 1);
    // Two reads before the write, then the second address command of the first attempt
    // goes unanswered.
    m_script.acksKept[300] = 3;

    EXPECT_EQ(qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, fresh), 0);
    EXPECT_EQ(m_status, "QRD 20 Settings Programmed FAILED.");
    EXPECT_EQ(UnitSettings()[299], fresh[299]);
    EXPECT_EQ(UnitSettings()[301], before[301]);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_progress.visible);
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

TEST_F(SettingsTransferTest, FromTheEepromProgrammerReturnsToTheDefaultRateWithoutClock) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::EepromProgBt4;
    Start(options);
    ASSERT_EQ(m_link->Identity().State(), qrd::kStateEepromProgrammer);
    SettingsBuffer fresh{};
    std::copy(UnitSettings().begin(), UnitSettings().end(), fresh.begin());
    ASSERT_EQ(qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, fresh), 1)
        << m_status;
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::EepromProgrammer);
    EXPECT_EQ(m_link->Identity().BaudIndex(), 0);
    EXPECT_EQ(m_sim->Unit().ClockDay(), 0);
}

// Each loader exit sends 'X' up to three times in each of its three attempts.
struct ExitCase {
    const char* name;
    int exitsSwallowed;
    int result;
    uint32_t minimumMs;  // the retries' pauses at least
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class SettingsExitCases : public SettingsTransferTest,
                          public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SettingsExitCases, CodeThatDoesNotRestartIsRetriedFourTimes) {
    const ExitCase& c = GetParam();
    Start();
    m_script.exitsSwallowed = c.exitsSwallowed;
    SettingsBuffer old{};
    const uint32_t startMs = m_sim->Clock().NowMs();
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), c.result);
    EXPECT_EQ(m_status,
              c.result ? "QRD 20 Settings Retrieval OK." : "QRD 20 Settings Retrieval FAILED.");
    EXPECT_GE(m_sim->Clock().NowMs() - startMs, c.minimumMs);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_progress.visible);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsExitCases,
                         ::testing::Values(ExitCase{"FirstExitFails", 9, 1, 2000},
                                           ExitCase{"FourthRetrySucceeds", 4 * 9, 1, 4 * 2000},
                                           ExitCase{"NeverRestarts", 1000, 0, 4 * 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTransferTest, WrongSignatureStopsBothTransfersBeforeAnyAddress) {
    Start();
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer buffer{};
    std::copy(before.begin(), before.end(), buffer.begin());
    buffer[500] ^= 0xFF;
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write ? "write" : "read");
        m_script.badSignatureByte = 0x05;  // 0x05 0x97 0x1E: no known chip
        const int result =
            write ? qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, buffer)
                  : qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, buffer);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(m_status, "Invalid Mega103 signature");
        EXPECT_FALSE(m_link->IsOpen());
        EXPECT_EQ(m_progress.shows, 0);
        EXPECT_TRUE(m_script.addressesSent.empty());
    }
    EXPECT_EQ(UnitSettings(), before);
}

TEST_F(SettingsTransferTest, SilentLoaderLeavesTheLoaderMessage) {
    qrdsim::SimOptions options;
    Start(options);
    m_link->ClosePort();
    m_link->SelectPort("COM2");  // nothing there
    SettingsBuffer old{};
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), 0);
    EXPECT_EQ(m_status, "QRD 20 loader not responding");
    EXPECT_EQ(m_progress.shows, 0);
}

}  // namespace
