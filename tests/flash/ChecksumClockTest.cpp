// The checksum reply parse, CheckFlashChecksum, the clock texts and SetDeviceClock.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ScriptedUnit.h"
#include "flash/DeviceClock.h"
#include "flash/FlashChecksum.h"
#include "flash/FlashPayload.h"

namespace {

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

struct AppRig : qrdtest::FlashRig {
    AppRig() {
        unit.inLoader = false;
        link.Assume(link.Identity().SetState(qrd::kStateApplication));
        link.Assume(link.Identity().SetBaudIndex(0));
        link.OpenPort(status);
        // The unit already holds the main image.
        const qrd::FlashImage main = qrd::GetFlashImage(qrd::FlashImageId::Main);
        std::copy(main.begin(), main.end(), unit.flash.begin());
    }
    int Lines(const std::string& text) const {
        return static_cast<int>(std::count(unit.lines.begin(), unit.lines.end(), text));
    }
};

TEST(CheckFlashChecksum, ComparesTheReplyWithTheSelectedImage) {
    struct Case {
        const char* reply;
        int result;
        const char* status;
    };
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
        rig.unit.checksumReply = c.reply;
        EXPECT_EQ(rig.flash.CheckFlashChecksum(rig.status, 0), c.result) << c.reply;
        EXPECT_EQ(rig.status, c.status) << c.reply;
        EXPECT_EQ(rig.link.IsOpen(), c.result == 1) << c.reply;
        EXPECT_EQ(rig.Lines("Z"), 0) << "known loader version: no loader round trip";
    }
}

TEST(CheckFlashChecksum, UnknownLoaderVersionGoesThroughTheLoaderOnce) {
    AppRig rig;
    rig.link.Assume(rig.link.Identity().SetLoaderVersion(0));
    rig.unit.version = "21";
    rig.link.Assume(rig.link.Identity().SetDspBoard(
        5));  // with loader 201 the BT3 main image is the one to compare
    rig.unit.checksumReply = "Checksum: 36F5\n";
    EXPECT_EQ(rig.flash.CheckFlashChecksum(rig.status, 0), 1) << rig.status;
    EXPECT_EQ(rig.link.Identity().LoaderVersion(), 201);
    EXPECT_EQ(rig.Lines("Z"), 1);
    EXPECT_EQ(rig.unit.CountLetter('V'), 1);
    EXPECT_EQ(rig.Lines("CS"), 1);
}

TEST(DeviceClock, TextsForSaturdayAfternoon) {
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

TEST(DeviceClock, SendsDayThenTimeInTheUnitsFormat) {
    for (char format : {'0', '1'}) {
        AppRig rig;
        rig.unit.clockFormat = format;
        rig.clock.SetLocal({6, 14, 5});
        EXPECT_EQ(qrd::SetDeviceClock(rig.link), 1);
        const std::vector<std::string> expected = {"STF?", "STD7",
                                                   format == '1' ? "STC14:05" : "STC02:05PM"};
        EXPECT_EQ(rig.unit.lines, expected);
    }
    AppRig silent;
    silent.unit.lineHandler = [](const std::string& line) {
        return line == "STF?" ? std::string("Invalid Command\n") : std::string();
    };
    EXPECT_EQ(qrd::SetDeviceClock(silent.link), 0);
    EXPECT_EQ(silent.Lines("STD7"), 0);
}

}  // namespace
