// The checksum reply parse, CheckFlashChecksum against the replies a unit may give, the
// clock texts and SetDeviceClock against the simulated unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "flash/DeviceClock.h"
#include "flash/FlashChecksum.h"
#include "flash/FlashProgrammer.h"
#include "link/LinkHarness.h"
#include "tests/common/InProcessSim.h"

namespace {

// A wider number keeps its low 16 bits, so 0x1ED3F gives 0xED3F and "-1" gives 0xFFFF. In "0xZ"
// the number read is the leading "0".
TEST(ChecksumReply, ParsesLikeLabelThenHexNumber) {
    struct Case {
        const char* reply;
        bool label;
        std::optional<uint16_t> value;
    };
    const Case cases[] = {
        {"Checksum: ED3F\n", true, 0xED3F},
        {"Checksum:ed3f\n", true, 0xED3F},
        {"Flash Checksum:\t 0xed3f\r\n", true, 0xED3F},
        {"Checksum: 1ED3F\n", true, 0xED3F},                 // low 16 bits of a wider number
        {"Checksum: 123456789ABCDEF0ED3F\n", true, 0xED3F},  // far wider than any integer
        {"Checksum: -1\n", true, 0xFFFF},
        {"Checksum: 0xZ\n", true, 0x0000},  // the "0" is the number
        {"Checksum:\n", true, std::nullopt},
        {"Checksum: ZZZZ\n", true, std::nullopt},
        {"Checksum", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const qrd::ChecksumReply parsed = qrd::ParseChecksumReply(c.reply);
        EXPECT_EQ(parsed.hasLabel, c.label) << c.reply;
        EXPECT_EQ(parsed.value, c.value) << c.reply;
    }
}

// A unit running its application on the harness's COM1, its loader version known; the
// checksum query gets `checksumReply`.
struct AppRig {
    AppRig() {
        // Only the checksum query "CS" is answered, with checksumReply. Every other line gets an
        // empty reply.
        unit.lineReplies = [this](const std::string& line) {
            return line == "CS" ? checksumReply : std::string();
        };
        unit.Attach(com1);
        link.SelectPort("COM1");
        // Assuming loader version 201 and BT4 lets CheckFlashChecksum skip the loader query. The
        // open result is not checked.
        link.Assume(qrd::CUnitIdentity()
                        .SetState(qrd::kStateApplication)
                        .SetModel(qrd::kModelQrd20)
                        .SetLoaderVersion(201)
                        .SetDspBoard(qrd::kDspBoardBt4));
        link.OpenPort(status);
    }
    // Counts the lines the unit received that exactly equal text.
    int Lines(const std::string& text) const {
        return static_cast<int>(std::count(unit.lines.begin(), unit.lines.end(), text));
    }

    // ports must come before com1, which is a reference handed out by ports.Add, and before link,
    // which uses ports and its clock.
    qrdtest::CScriptedPorts ports;
    qrdtest::CScriptedLine& com1 = ports.Add("COM1");
    qrdtest::CFakeUnit unit;
    qrd::CDeviceLink link{ports, ports.clock};
    qrd::CFlashProgrammer flash{link};
    std::string checksumReply;
    std::string status;
};

TEST(CheckFlashChecksum, ComparesTheReplyWithTheSelectedImage) {
    struct Case {
        const char* reply;
        int result;
        const char* status;
    };
    // "7ED3F" passes because only the low 16 bits are compared. "36F5" is the mismatching value
    // for this BT4 image.
    const Case cases[] = {
        {"Checksum: ED3F\n", 1, "Flash Code Checksum verified"},
        {"Checksum:ed3f\n", 1, "Flash Code Checksum verified"},
        {"Checksum: 7ED3F\n", 1, "Flash Code Checksum verified"},
        {"Checksum: 36F5\n", 0, "Error: Flash Code Checksum not correct"},
        {"Checksum: \n", 0, "Error: Flash Code Checksum not correct"},
        {"Invalid Command\n", 0, "Error: Cannot read Flash Code Checksum"},
    };
    for (const Case& c : cases) {
        AppRig rig;
        rig.checksumReply = c.reply;
        EXPECT_EQ(rig.flash.CheckFlashChecksum(rig.status, qrd::FlashImageKind::MainCode), c.result)
            << c.reply;
        EXPECT_EQ(rig.status, c.status) << c.reply;
        // The port is left open only when the checksum verified.
        EXPECT_EQ(rig.link.IsOpen(), c.result == 1) << c.reply;
        EXPECT_EQ(rig.Lines("Z"), 0) << "known loader version: no loader round trip";
    }
}

TEST(CheckFlashChecksum, UnknownLoaderVersionGoesThroughTheLoaderOnce) {
    AppRig rig;
    // A loader version of 0 makes CheckFlashChecksum query the loader once through "Z". The unit
    // answers "21", and afterwards the identity reads 201.
    rig.link.Assume(rig.link.Identity().SetLoaderVersion(0));
    rig.unit.loaderVersion = "21";
    // With loader 201 the BT3 main image is the one to compare.
    rig.link.Assume(rig.link.Identity().SetDspBoard(qrd::kDspBoardBt3));
    // The value that mismatched for BT4 in the previous test is the match for BT3.
    rig.checksumReply = "Checksum: 36F5\n";
    EXPECT_EQ(rig.flash.CheckFlashChecksum(rig.status, qrd::FlashImageKind::MainCode), 1)
        << rig.status;
    EXPECT_EQ(rig.link.Identity().LoaderVersion(), 201);
    EXPECT_EQ(rig.Lines("Z"), 1);
    EXPECT_EQ(rig.unit.loaderVersionQueries, 1);
    EXPECT_EQ(rig.Lines("CS"), 1);
}

TEST(DeviceClock, TextsForSaturdayAfternoon) {
    // The day is sent as day + 1, so day 6 gives "STD7" and day 0 gives "STD1". In the 12-hour
    // form, hour 0 reads "12:00AM" and hour 12 reads "12:30PM".
    const qrd::LocalTime saturday{6, 14, 5};
    EXPECT_EQ(qrd::FormatClockDay(saturday), "STD7\n");
    EXPECT_EQ(qrd::FormatClockTime(saturday, true), "STC14:05\n");
    EXPECT_EQ(qrd::FormatClockTime(saturday, false), "STC02:05PM\n");

    struct Case {
        qrd::LocalTime time;
        const char* day;
        const char* twelve;
        const char* twentyFour;
    };
    const Case cases[] = {
        {{0, 0, 0}, "STD1\n", "STC12:00AM\n", "STC00:00\n"},
        {{3, 12, 30}, "STD4\n", "STC12:30PM\n", "STC12:30\n"},
        {{5, 23, 59}, "STD6\n", "STC11:59PM\n", "STC23:59\n"},
        {{1, 9, 7}, "STD2\n", "STC09:07AM\n", "STC09:07\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrd::FormatClockDay(c.time), c.day);
        EXPECT_EQ(qrd::FormatClockTime(c.time, false), c.twelve);
        EXPECT_EQ(qrd::FormatClockTime(c.time, true), c.twentyFour);
    }
}

// The simulated unit keeps what the clock commands set, in the format it reports.
TEST(DeviceClock, SetsDayThenTimeInTheUnitsFormat) {
    struct Case {
        bool clock24;
        bool knowsFormatQuery;
        int result;
        int day;           // 0: never set
        const char* time;  // "": never set
    };
    const Case cases[] = {
        {true, true, 1, 7, "14:05"},
        {false, true, 1, 7, "02:05PM"},
        {true, false, 0, 0, ""},  // no format: neither day nor time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        qrdsim::SimOptions options;
        options.startState = qrdsim::RunState::Application;
        options.clock24 = c.clock24;
        // Ignoring "STF?" once leaves the unit's clock format unknown, and then neither the day
        // nor the time is set.
        if (!c.knowsFormatQuery) options.faults.ignoredLines = {{"STF?", 1}};
        qrdtest::CInProcessSim sim(options);
        // The host clock is set before opening, so the texts sent are for Saturday at 14:05.
        sim.Clock().SetLocal({6, 14, 5});  // Saturday afternoon
        qrd::CDeviceLink link(sim.Ports(), sim.Clock());
        link.SelectPort("COM1");
        std::string status;
        ASSERT_EQ(link.OpenPort(status), 1);
        EXPECT_EQ(qrd::SetDeviceClock(link), c.result);
        EXPECT_EQ(sim.Unit().ClockDay(), c.day);
        EXPECT_EQ(sim.Unit().ClockTime(), c.time);
    }
}

}  // namespace
