// Settings memory read and write against the in-process simulated unit, with its
// faults: weak cells, bytes that do not stick, lost acknowledgements and loader exits
// that never arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flash/SettingsMemory.h"
#include "link/DeviceLink.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrd::SettingsBuffer;

// Records every progress call so tests can check the range, each position in order, and that Show
// and Hide were each called once and the bar ends hidden after success or failure.
struct ProgressLog : qrd::IProgress {
    int low = -1, high = -1;
    std::vector<int> positions;
    bool visible = false;
    int shows = 0, hides = 0;
    // The comma operator stores both bounds in one statement.
    void SetRange(int l, int h) override { low = l, high = h; }
    void SetPos(int pos) override { positions.push_back(pos); }
    void Show() override { visible = true, ++shows; }
    void Hide() override { visible = false, ++hides; }
};

class SettingsTransferTest : public ::testing::Test {
protected:
    // Must run before any other helper, since m_sim and m_link stay null until here. Options,
    // including faults, are fixed when the simulator is built. Finding and opening the port are
    // asserted so a test never starts a transfer on a closed link.
    void Start(qrdsim::SimOptions options = {}) {
        m_sim = std::make_unique<qrdtest::CInProcessSim>(options);
        m_link = std::make_unique<qrd::CDeviceLink>(m_sim->Ports(), m_sim->Clock());
        ASSERT_EQ(m_link->FindDevice(m_status), 1) << m_status;
        ASSERT_EQ(m_link->OpenPort(m_status), 1) << m_status;
    }
    // A live reference into the simulator's settings memory, so it shows writes as soon as they
    // land. Tests copy it first when they need the contents from before.
    const std::vector<uint8_t>& UnitSettings() { return m_sim->Unit().Memories().settings; }
    // Faults set through this take effect after Start, unlike options.faults, which is set before
    // the simulator exists.
    qrdsim::SimFaults& Faults() { return m_sim->Unit().MutableFaults(); }
    // Reads ("settings_byte_reads") or writes of one address so far.
    uint64_t At(const char* counter, int address) {
        // Per-address counters are named "<counter>.<address>", for example
        // "settings_byte_reads.1234".
        return m_sim->Unit().Counter(std::string(counter) + "." + std::to_string(address));
    }
    // The addresses read or written so far, in order.
    std::vector<int> Addresses(const std::string& counter) {
        // Only names with the dot suffix match, so the total counter of the same name is skipped.
        std::vector<int> out;
        for (const auto& [name, count] : m_sim->Unit().Counters()) {
            if (name.starts_with(counter + "."))
                out.push_back(std::stoi(name.substr(counter.size() + 1)));
        }
        // Sorting gives ascending addresses, not the order the transfer touched them. Each address
        // appears once, however often it was used.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<qrdtest::CInProcessSim> m_sim;
    std::unique_ptr<qrd::CDeviceLink> m_link;
    ProgressLog m_progress;
    std::string m_status;
};

// A read covers all 4096 bytes, but the bar's range ends at 3584. Positions are one at the start
// plus one per 8 addresses: 1 + 512 = 513, the last being 4096 - 8 = 4088.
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
    EXPECT_EQ(At("settings_byte_reads", 1234), 2u);
    // Two reads for each of the 4096 bytes gives 8192 in total.
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_reads"), 2u * 4096);
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 0u);
}

// A read fault at one address and the outcome the read must reach under it.
struct ReadCase {
    const char* name;
    int address;
    uint32_t weakReads;  // the first reads there return wrong values, each another
    uint32_t lostAcks;   // the first address commands for it lose their acknowledgement
    int result;
    uint64_t readsAtAddress;
    bool endsThere;  // the transfer stops at the address
};
// gtest prints a parameter through this, so failure messages show the case name instead of raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsReadCases : public SettingsTransferTest,
                          public ::testing::WithParamInterface<ReadCase> {};

// The buffer is filled with 0xEE so bytes the transfer never reached can be told from bytes it
// read.
TEST_P(SettingsReadCases, ConfirmsEachByteByTwoAgreeingReads) {
    const ReadCase& c = GetParam();
    Start();
    const uint32_t address = static_cast<uint32_t>(c.address);
    Faults().settingsBadReads = {{address, c.weakReads}};
    // The 'a' entry drops the acknowledgement of address commands for this address only.
    Faults().lostReplies = {{'a', address, c.lostAcks}};
    SettingsBuffer old;
    old.fill(0xEE);
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), c.result);
    EXPECT_EQ(m_status,
              c.result ? "QRD 20 Settings Retrieval OK." : "QRD 20 Settings Retrieval FAILED.");
    EXPECT_EQ(At("settings_byte_reads", c.address), c.readsAtAddress);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_progress.visible);
    // A confirmed byte holds what the unit holds; nothing after a failed one was read.
    if (!c.endsThere) {
        EXPECT_EQ(old[c.address], UnitSettings()[c.address]);
    }
    // The next address is read only if this one was confirmed, so it still holds 0xEE when the
    // transfer ended here.
    EXPECT_EQ(old[c.address + 1], c.endsThere ? 0xEE : UnitSettings()[c.address + 1]);
    // The unit runs its code again either way.
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

// One weak read gives wrong, right, right: 3 reads. Five weak reads leave reads 6 and 7 to agree:
// 7. Seven weak reads never agree, so the transfer stops after 7. At 3600, beyond the 3584-byte
// record, that stop still succeeds. At 3583 it fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadCases,
    ::testing::Values(ReadCase{"ThirdReadConfirms", 100, 1, 0, 1, 3, false},
                      ReadCase{"SeventhReadConfirms", 200, 5, 0, 1, 7, false},
                      ReadCase{"NeverTwiceAlikeAt3600StillSucceeds", 3600, 7, 0, 1, 7, true},
                      ReadCase{"NeverTwiceAlikeAt3583Fails", 3583, 7, 0, 0, 7, true},
                      // Of the 7 attempts' 4 sendings of the address only the very last is
                      // acknowledged: one byte read, never confirmed.
                      ReadCase{"UnacknowledgedAddressNeverConfirms", 300, 0, 7 * 4 - 1, 0, 1,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// 1 + (i*7) % 255 lies between 1 and 255, never 0, so the XOR changes every byte.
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
        // 16..63 holds 48 bytes and 96..3583 holds 3488, which gives the 3536 writes checked
        // below. Bytes 0..15, 64..95 and everything from 3584 up must stay as they were.
        bool written = (i >= 16 && i < 64) || (i >= 96 && i < 3584);
        ASSERT_EQ(after[i], written ? fresh[i] : before[i]) << "address " << i;
    }
    // The session reads the record first; writes go to the written ranges only.
    for (int a : Addresses("settings_byte_reads")) ASSERT_LT(a, 3584) << "address " << a;
    const std::vector<int> written = Addresses("settings_byte_writes");
    for (int a : written)
        ASSERT_TRUE((a >= 16 && a < 64) || (a >= 96 && a < 3584)) << "address " << a;
    EXPECT_EQ(written.size(), 3536u);
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 3536u);
    // Progress moves in steps of 8 and skips the gap, so 64, 72, 80 and 88 never appear. The last
    // step is 3584 - 8 = 3576.
    for (int pos : m_progress.positions) {
        EXPECT_EQ(pos % 8, 0);
        EXPECT_FALSE(pos >= 64 && pos <= 88) << pos;
    }
    EXPECT_EQ(m_progress.positions.back(), 3576);
    EXPECT_FALSE(m_progress.visible);
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

// The callback form lets the caller choose the new contents after the record is read, and reports
// how many bytes were written.
TEST_F(SettingsTransferTest, WritesOnlyTheBytesThatDifferAfterTwoAgreeingReadsOfTheRecord) {
    Start();
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer fresh{};
    std::copy(before.begin(), before.end(), fresh.begin());
    // 10 and 70 lie outside the written ranges and 3600 lies past the record, so only 20, 500 and
    // 3583 can be written.
    for (int a : {10, 20, 70, 500, 3583, 3600}) fresh[a] ^= 0x33;  // 10, 70, 3600: never written

    int written = -1;
    ASSERT_EQ(
        qrd::CSettingsMemory(*m_link).WriteSettings(
            m_status, m_progress, [&](const SettingsBuffer&, int) { return &fresh; }, written),
        1)
        << m_status;
    EXPECT_EQ(written, 3);
    EXPECT_EQ(Addresses("settings_byte_writes"), (std::vector<int>{20, 500, 3583}));
    EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 3u);
    std::vector<uint8_t> expected = before;
    for (int a : {20, 500, 3583}) expected[a] = fresh[a];
    EXPECT_EQ(UnitSettings(), expected);
    // Two agreeing reads of every byte up to 3583, and the read-back of each byte written.
    EXPECT_EQ(At("settings_byte_reads", 0), 2u);
    EXPECT_EQ(At("settings_byte_reads", 70), 2u);
    EXPECT_EQ(At("settings_byte_reads", 21), 2u);
    // Address 500 gets its two agreeing reads plus one read-back after the write. Address 21 is
    // next to a written byte but was not written, so it keeps 2.
    EXPECT_EQ(At("settings_byte_reads", 500), 3u);
    EXPECT_EQ(At("settings_byte_reads", 3584), 0u);
}

// The first read at 1234 is weak, but the second and third agree, so the buffer handed to the
// choice still equals the unit's memory. Returning nullptr writes nothing and still counts as
// success.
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
    // The choice is told that 3584 bytes are known, the record length, not the full 4096.
    EXPECT_EQ(known, 3584);
    EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + 3584, before.begin()));
    EXPECT_TRUE(Addresses("settings_byte_writes").empty());
    EXPECT_EQ(UnitSettings(), before);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_EQ(m_sim->Unit().State(), qrdsim::RunState::Application);
}

TEST_F(SettingsTransferTest, WriteRetriesAByteThatDidNotStick) {
    qrdsim::SimOptions options;
    // Six failed writes followed by a seventh that sticks: the write must be retried at least that
    // many times without giving up.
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
    // Adding 1 changes every byte, so both neighbours of 300 would be written if the transfer
    // reached them.
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<uint8_t>(before[i] + 1);
    // Byte 300 never keeps what is written.
    Faults().settingsBadWrites = {{300, 1000}};

    EXPECT_EQ(qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, fresh), 0);
    EXPECT_EQ(m_status, "QRD 20 Settings Programmed FAILED.");
    // 299 and 301 both lie in the written range 96..3583. The first was written before 300 failed;
    // the second was never reached.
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
    // Counts lost 'X' commands across all attempts. 9 defeats one exit, and 36 defeats the first
    // exit and three retries, so only the fourth retry gets through.
    uint32_t exitsSwallowed;
    int result;
    // Each failed exit is followed by a pause of at least 2000 ms, measured on the simulator's
    // clock.
    uint32_t minimumMs;  // the retries' pauses at least
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class SettingsExitCases : public SettingsTransferTest,
                          public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SettingsExitCases, CodeThatDoesNotRestartIsRetriedFourTimes) {
    const ExitCase& c = GetParam();
    Start();
    Faults().lostCommands = {{'X', c.exitsSwallowed}};
    SettingsBuffer old{};
    const uint32_t startMs = m_sim->Clock().NowMs();
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), c.result);
    EXPECT_EQ(m_status,
              c.result ? "QRD 20 Settings Retrieval OK." : "QRD 20 Settings Retrieval FAILED.");
    EXPECT_GE(m_sim->Clock().NowMs() - startMs, c.minimumMs);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_progress.visible);
}

// With 1000 lost commands all four retries fail; the read then fails but still waits out the four
// pauses.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsExitCases,
                         ::testing::Values(ExitCase{"FirstExitFails", 9, 1, 2000},
                                           ExitCase{"FourthRetrySucceeds", 4 * 9, 1, 4 * 2000},
                                           ExitCase{"NeverRestarts", 1000, 0, 4 * 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTransferTest, WrongSignatureStopsBothTransfersBeforeAnyAddress) {
    qrdsim::SimOptions options;
    // A signature no known chip has: both transfers must stop before any address or byte command.
    options.signature = {0x05, 0x97, 0x1E};  // no known chip
    Start(options);
    const std::vector<uint8_t> before = UnitSettings();
    SettingsBuffer buffer{};
    std::copy(before.begin(), before.end(), buffer.begin());
    // One byte differs from the unit, so a write that went ahead would show in UnitSettings.
    buffer[500] ^= 0xFF;
    // Read runs first, then write, on the same link and progress log. The zero shows count and
    // empty counters therefore hold across both passes together.
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write ? "write" : "read");
        const int result =
            write ? qrd::CSettingsMemory(*m_link).WriteSettings(m_status, m_progress, buffer)
                  : qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, buffer);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(m_status, "Invalid Mega103 signature");
        EXPECT_FALSE(m_link->IsOpen());
        EXPECT_EQ(m_progress.shows, 0);
        EXPECT_TRUE(Addresses("settings_byte_reads").empty());
        EXPECT_EQ(m_sim->Unit().Counter("settings_byte_writes"), 0u);
    }
    EXPECT_EQ(UnitSettings(), before);
}

TEST_F(SettingsTransferTest, SilentLoaderLeavesTheLoaderMessage) {
    qrdsim::SimOptions options;
    Start(options);
    // Closing the port and selecting one with nothing attached leaves the transfer no loader to
    // talk to. It fails with the loader message, before any progress is shown.
    m_link->ClosePort();
    m_link->SelectPort("COM2");  // nothing there
    SettingsBuffer old{};
    EXPECT_EQ(qrd::CSettingsMemory(*m_link).ReadSettings(m_status, m_progress, old), 0);
    EXPECT_EQ(m_status, "QRD 20 loader not responding");
    EXPECT_EQ(m_progress.shows, 0);
}

}  // namespace
