// The simulated unit's behaviour that the installer's tests rely on, fed directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/SimUnit.h"

namespace {

using qrdsim::CSimUnit;
using qrdsim::RunState;
using qrdsim::SimOptions;

// Converts each char of s to one byte, so embedded zero bytes and bytes above 0x7F pass through
// unchanged; Text below does the reverse.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string Text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// Feeds one chunk to the unit as if sent at baud and returns the reply as text; the default of
// 19200 is the rate a default-options unit answers at in the first test.
std::string Send(CSimUnit& unit, std::string_view s, uint32_t baud = 19200) {
    return Text(unit.Feed(Bytes(s), baud));
}

// Takes a byte vector rather than text so commands can carry zero bytes as arguments, as in {'a',
// 0, 0}, which a C string literal would cut at the first zero.
std::string SendRaw(CSimUnit& unit, std::vector<uint8_t> bytes, uint32_t baud = 19200) {
    return Text(unit.Feed(bytes, baud));
}

// Starts the unit in the loader with the given version string; the tests use "21" and "30" for two
// different chips and "" for a loader that reports no version.
SimOptions InLoader(std::string version = "21") {
    SimOptions o;
    o.startState = RunState::Loader;
    o.loaderVersion = std::move(version);
    return o;
}

// True when every character has its top bit set, which is how the tests recognise a reply garbled
// by a rate mismatch; an empty string also passes, so callers that need a reply check for one
// first.
bool AllJunk(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

TEST(SimUnit, WrongRateGarblesBothWays) {
    CSimUnit app(SimOptions{});
    // Sent at 9600 to a unit at 19200: not understood, nothing readable comes back.
    EXPECT_TRUE(AllJunk(Send(app, "\n?\n", 9600)));
    // The junk line ends with the next LF at the right rate and is answered as invalid.
    EXPECT_EQ(Send(app, "\n", 19200), "Invalid Command\r\n");
    // Only after the junk line has been closed does a well-formed query at the matching rate get
    // the version banner.
    EXPECT_EQ(Send(app, "?\n", 19200), "QRD 20 Version 2.14\r\n");

    CSimUnit loader(InLoader());
    // A loader starts at 19200, so 115200 is a mismatch and the reply must be non-empty junk.
    const std::string reply = Send(loader, "S", 115200);
    EXPECT_FALSE(reply.empty());
    EXPECT_TRUE(AllJunk(reply)) << reply;
}

TEST(SimUnit, IdentifiesWhatRuns) {
    struct Case {
        qrdsim::Scenario scenario;
        std::optional<qrdsim::Model> model;
        std::string reply;
    };
    const Case cases[] = {
        {qrdsim::Scenario::LaterGen, std::nullopt, "QRD 20 Version 2.14\r\n"},
        {qrdsim::Scenario::OldGen, std::nullopt, "QRD 20 Version 1.62\r\n"},
        {qrdsim::Scenario::OtherModel, std::nullopt, "QRD 30 Version 2.14\r\n"},
        {qrdsim::Scenario::LaterGen, qrdsim::Model::Qrd2, "QRD 2 Version 2.14\r\n"},
        {qrdsim::Scenario::LaterGen, qrdsim::Model::D1, "Orvelline D1 v2.14\r\n"},
        {qrdsim::Scenario::EepromProgBt3, std::nullopt, "QRD 20 EEPROM Prog BT3 v0.90\r\n"},
        {qrdsim::Scenario::EepromProgBt4, std::nullopt, "QRD 20 EEPROM Prog BT4 v0.90\r\n"},
        {qrdsim::Scenario::Loader, std::nullopt, "??"},
        {qrdsim::Scenario::Debug, std::nullopt, "Invalid Command\r\n"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        o.scenario = c.scenario;
        o.model = c.model;
        CSimUnit unit(o);
        // The scenario name is streamed so that a failing case can be identified.
        EXPECT_EQ(Send(unit, "?\n"), c.reply) << qrdsim::ScenarioName(c.scenario);
    }
}

TEST(SimUnit, MovesBetweenApplicationDebugMonitorAndLoader) {
    SimOptions o;
    o.appBaud = 38400;
    CSimUnit unit(o);
    // appBaud sets the rate the application starts at.
    EXPECT_EQ(unit.CurrentBaud(), 38400u);
    EXPECT_EQ(Send(unit, "\nD6079.2\n", 38400), "\n");
    EXPECT_EQ(unit.State(), RunState::DebugMonitor);
    EXPECT_EQ(Send(unit, "dla4fe\n", 38400), "\n");
    EXPECT_EQ(Send(unit, "ds281fff50\n", 38400), "   367\r\n");
    EXPECT_EQ(Send(unit, "ds3840001ff10030\n", 38400), "2f0206\r\n");
    EXPECT_EQ(Send(unit, "dx\n", 38400), "\n");
    EXPECT_EQ(unit.State(), RunState::Application);
    EXPECT_EQ(Send(unit, "D6079.2\n", 38400), "\n");
    EXPECT_EQ(Send(unit, "dlaf00\n", 38400), "\n");
    // Entering the loader drops the rate to 19200 whatever the application rate was, so the
    // following Sends use the default rate.
    EXPECT_EQ(unit.State(), RunState::Loader);
    EXPECT_EQ(unit.CurrentBaud(), 19200u);
    // The loader answers every byte it does not know with '?'.
    EXPECT_EQ(Send(unit, "?\n"), "??");
    // 'X' is acknowledged with a CR at the loader rate and starts the application, so the next
    // exchange has to be at 38400 again.
    EXPECT_EQ(Send(unit, "X"), "\r");
    EXPECT_EQ(unit.State(), RunState::Application);
    EXPECT_EQ(Send(unit, "Z\n", 38400), "");
    EXPECT_EQ(unit.State(), RunState::Loader);
}

// Each Dsp value gives fixed replies to the two monitor queries; with Dsp::None both replies are a
// right-aligned zero.
TEST(SimUnit, DspReplies) {
    struct Case {
        qrdsim::Dsp dsp;
        const char* type;
        const char* identity;
    };
    const Case cases[] = {{qrdsim::Dsp::Bt4_367, "   367\r\n", "2f0206\r\n"},
                          {qrdsim::Dsp::Bt3_367, "   367\r\n", "2e0205\r\n"},
                          {qrdsim::Dsp::Dsp366, "   366\r\n", "2e0203\r\n"},
                          {qrdsim::Dsp::None, "     0\r\n", "     0\r\n"}};
    for (const Case& c : cases) {
        SimOptions o;
        o.startState = RunState::DebugMonitor;
        o.appBaud = 57600;  // a monitor found at start runs at the application's rate
        o.dsp = c.dsp;
        CSimUnit unit(o);
        EXPECT_EQ(Send(unit, "ds281fff50\n", 57600), c.type);
        EXPECT_EQ(Send(unit, "ds3840001ff10030\n", 57600), c.identity);
    }
}

TEST(SimUnit, LoaderRateDivisorsFollowTheVersion) {
    struct Case {
        const char* version;
        uint8_t divisor;
        uint32_t baud;
    };
    // A baud of 0 marks a divisor the version does not map to either rate: for example 0x01 gives
    // 115200 on "21" but not on "30", where 0x04 does.
    const Case cases[] = {{"21", 0x01, 115200}, {"21", 0x0B, 19200}, {"30", 0x04, 115200},
                          {"30", 0x1D, 19200},  {"21", 0x04, 0},     {"30", 0x01, 0}};
    for (const Case& c : cases) {
        CSimUnit unit(InLoader(c.version));
        EXPECT_EQ(SendRaw(unit, {'h', c.divisor}), "\r");  // acknowledged at the old rate
        if (c.baud != 0) {
            EXPECT_EQ(unit.CurrentBaud(), c.baud) << c.version << " " << int{c.divisor};
            // "S" sent at the new rate and answered readably shows that both sides switched.
            EXPECT_EQ(Send(unit, "S", c.baud), "QRD 20 ISP");
        } else {
            EXPECT_NE(unit.CurrentBaud(), 115200u);
            EXPECT_NE(unit.CurrentBaud(), 19200u);
        }
    }
    // A loader without a version knows neither "V" nor "h".
    CSimUnit old(InLoader(""));
    EXPECT_EQ(Send(old, "V"), "?");
    // Without a version 'h' is unknown, and so is the divisor byte after it, hence two '?' and an
    // unchanged rate.
    EXPECT_EQ(SendRaw(old, {'h', 0x01}), "??");
    EXPECT_EQ(old.CurrentBaud(), 19200u);
}

TEST(SimUnit, LoaderSignatureAndFusesByChip) {
    CSimUnit mega103(InLoader("21"));
    EXPECT_EQ(Send(mega103, "V"), "21");
    EXPECT_EQ(Send(mega103, "s"), "\x01\x97\x1E");
    // Written as 0xB7 / 0xBE, read back with (value AND 0x2F) = 0x07 / 0x0E.
    EXPECT_EQ(SendRaw(mega103, {'f', 0xB7}), "\r");
    // [0] takes the first reply byte; the mask keeps only the bits this test compares.
    EXPECT_EQ(SendRaw(mega103, {'F'})[0] & 0x2F, 0x07);
    EXPECT_EQ(SendRaw(mega103, {'f', 0xBE}), "\r");
    EXPECT_EQ(SendRaw(mega103, {'F'})[0] & 0x2F, 0x0E);
    EXPECT_EQ(Send(mega103, "G"), "?");  // no high fuse on an ATmega103

    // The "30" chip also has the 'g'/'G' and 'j'/'J' fuse commands, and each byte written reads
    // back unchanged.
    CSimUnit mega128(InLoader("30"));
    EXPECT_EQ(Send(mega128, "s"), "\x02\x97\x1E");
    EXPECT_EQ(SendRaw(mega128, {'g', 0xD1}), "\r");
    EXPECT_EQ(SendRaw(mega128, {'j', 0xFD}), "\r");
    EXPECT_EQ(Send(mega128, "G"), "\xD1");
    EXPECT_EQ(Send(mega128, "J"), "\xFD");
}

// Loads one page through the loader: 'a' 0 0, eight 'C' blocks, 'm' hi lo.
void WritePage(CSimUnit& unit, uint32_t page, const std::vector<uint16_t>& words) {
    // The address is set to word 0 before the blocks; the 'm' command afterwards names the page by
    // its first word.
    ASSERT_EQ(SendRaw(unit, {'a', 0, 0}), "\r");
    // Eight blocks of 16 words fill a 128-word page, so words must hold at least 128 entries; each
    // 'C' carries 0x10 and then its words, high byte first.
    for (size_t block = 0; block < 8; ++block) {
        std::vector<uint8_t> cmd = {'C', 0x10};
        for (size_t k = 0; k < 16; ++k) {
            const uint16_t w = words[16 * block + k];
            cmd.push_back(static_cast<uint8_t>(w >> 8));
            cmd.push_back(static_cast<uint8_t>(w & 0xFF));
        }
        ASSERT_EQ(SendRaw(unit, cmd), "\r");
    }
    // For page 3 the first word is 384 = 0x180, sent as 0x01, 0x80.
    const uint32_t first = page * 128;
    ASSERT_EQ(
        SendRaw(unit, {'m', static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first & 0xFF)}),
        "\r");
}

TEST(SimUnit, FlashWriteReadBackAndChecksum) {
    CSimUnit unit(InLoader("21"));
    EXPECT_EQ(Send(unit, "e"), "\r");
    std::vector<uint16_t> words(128);
    // Word k is 0x1234 + 0x0101 * k, so word 5 is 0x1739 and word 6 is 0x183A, the bytes read back
    // below.
    for (size_t k = 0; k < 128; ++k) words[k] = static_cast<uint16_t>(0x1234 + 0x0101 * k);
    WritePage(unit, 3, words);
    EXPECT_EQ(unit.Counter("flash_page_writes"), 1u);
    // Read back from word 3*128 + 5, high byte first, the address advancing by itself.
    SendRaw(unit, {'a', 0x01, 0x85});
    EXPECT_EQ(SendRaw(unit, {'R', 'R'}), std::string("\x17\x39\x18\x3A"));
    // Page data lives in flash low byte first; untouched pages stay erased.
    const auto& flash = unit.Memories().flash;
    // Word 384 starts at byte 768; its low byte 0x34 comes before the high byte 0x12.
    EXPECT_EQ(flash[2 * 384], 0x34);
    EXPECT_EQ(flash[2 * 384 + 1], 0x12);
    EXPECT_EQ(flash[0], 0xFF);

    // Without an erase the flash can only lose bits.
    std::vector<uint16_t> ones(128, 0xFFFF);
    // 0x0F0F written over 0x1234 leaves 0x0204, so byte 768 becomes 0x34 & 0x0F = 0x04 while the
    // 0xFFFF words leave their bytes as they were.
    ones[0] = 0x0F0F;
    WritePage(unit, 3, ones);
    EXPECT_EQ(flash[2 * 384], 0x34 & 0x0F);

    // The sum of every flash byte, cut to 16 bits and printed as four upper-case hex digits, is
    // what the application is expected to report for "CS".
    uint32_t sum = 0;
    for (uint8_t b : flash) sum += b;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Checksum: %04X\r\n", sum & 0xFFFF);
    // Code-valid marker set: 'X' starts the application, which reports the sum.
    SendRaw(unit, {'a', 0, 0, 'd', 'v', 'd', 'v'});
    EXPECT_EQ(Send(unit, "X"), "\r");
    ASSERT_EQ(unit.State(), RunState::Application);
    EXPECT_EQ(Send(unit, "\nCS\n"), expected);
    EXPECT_EQ(Send(unit, "?\n"), "QRD 20 Version 2.21\r\n");  // new code was written
}

TEST(SimUnit, WhatTheLoaderStarts) {
    // Banner at 0x10C: the EEPROM programmer, at 19200, whatever the marker says.
    SimOptions o = InLoader();
    o.flashImage = qrdsim::MakeEepromProgrammerImage("QRD 20 EEPROM Prog BT4 v0.90");
    o.appBaud = 57600;
    CSimUnit eeprog(o);
    EXPECT_EQ(eeprog.State(), RunState::Loader);
    EXPECT_EQ(Send(eeprog, "X"), "\r");
    EXPECT_EQ(eeprog.State(), RunState::EepromProgrammer);
    // The EEPROM programmer runs at 19200 even though appBaud asks for 57600.
    EXPECT_EQ(eeprog.CurrentBaud(), 19200u);
    EXPECT_NE(Send(eeprog, "CS\n").find("Checksum:"), std::string::npos);

    // No banner, marker cleared: the loader keeps running.
    SimOptions blank = InLoader();
    blank.scenario = qrdsim::Scenario::Loader;
    CSimUnit loader(blank);
    EXPECT_EQ(Send(loader, "X"), "\r");
    EXPECT_EQ(loader.State(), RunState::Loader);
}

TEST(SimUnit, EraseKeepsSettingsOnlyWhereTheChipDoes) {
    struct Case {
        const char* version;
        uint8_t highFuse;
        bool kept;
    };
    // "21" keeps the settings with its high fuse; on "30" they survive with 0xD1 but not with
    // 0xD9, two values that differ only in bit 0x08.
    const Case cases[] = {{"21", 0xD9, true}, {"30", 0xD1, true}, {"30", 0xD9, false}};
    for (const Case& c : cases) {
        CSimUnit unit(InLoader(c.version));
        unit.MutableMemories().fuseHigh = c.highFuse;
        const uint8_t before = unit.Memories().settings[0x600];
        // The byte must start out non-erased, or kept and erased settings would look the same.
        ASSERT_NE(before, 0xFF);
        EXPECT_EQ(Send(unit, "e"), "\r");
        EXPECT_EQ(unit.Memories().settings[0x600], c.kept ? before : 0xFF) << c.version;
        // Flash is erased in every case, whatever happens to the settings.
        EXPECT_EQ(unit.Memories().flash[1000], 0xFF);
    }
}

TEST(SimUnit, SettingsBytesAndTheirFaults) {
    SimOptions o = InLoader();
    // Address 0x123 gives two faulty reads; the first write to 0x124 is dropped.
    o.faults.settingsBadReads = {{0x123, 2}};
    o.faults.settingsBadWrites = {{0x124, 1}};
    CSimUnit unit(o);
    // 'a' with its two address bytes and 'd' with its value each get one CR, hence "\r\r".
    EXPECT_EQ(SendRaw(unit, {'a', 0x01, 0x23, 'd', 0x5A}), "\r\r");
    // Two wrong reads, each different, then the stored value.
    std::string reads;
    // substr(1) drops the CR acknowledging 'a', leaving only the byte returned by 'D'.
    for (int i = 0; i < 3; ++i) reads += SendRaw(unit, {'a', 0x01, 0x23, 'D'}).substr(1);
    EXPECT_NE(reads[0], '\x5A');
    EXPECT_NE(reads[1], '\x5A');
    EXPECT_NE(reads[0], reads[1]);
    EXPECT_EQ(reads[2], '\x5A');
    // The first write of 0x124 does not stick, the second does.
    const uint8_t old = unit.Memories().settings[0x124];
    // old ^ 0xFF differs from old in every bit, so a write that did not stick cannot pass for one
    // that did.
    SendRaw(unit, {'a', 0x01, 0x24, 'd', static_cast<uint8_t>(old ^ 0xFF)});
    EXPECT_EQ(unit.Memories().settings[0x124], old);
    SendRaw(unit, {'a', 0x01, 0x24, 'd', static_cast<uint8_t>(old ^ 0xFF)});
    EXPECT_EQ(unit.Memories().settings[0x124], old ^ 0xFF);
}

TEST(SimUnit, LostRepliesAreCarriedOutAndTheAddressMovesOn) {
    SimOptions o = InLoader();
    // Each entry is command, address, count; for 'C' the address 0x10 is word 16, where the second
    // block of a page starts after 'a' 0 0.
    o.faults.lostReplies = {{'d', 0x3F, 1}, {'D', 0x41, 1}, {'R', 0x1AF, 1}, {'C', 0x10, 1}};
    CSimUnit unit(o);
    // References, so later checks see each change the unit makes.
    const std::vector<uint8_t>& settings = unit.Memories().settings;
    const uint8_t at40 = settings[0x40];
    // The first 'd' at 0x3F writes but stays silent; sent again it lands in 0x40.
    EXPECT_EQ(SendRaw(unit, {'a', 0x00, 0x3F, 'd', 0x11}), "\r");
    EXPECT_EQ(settings[0x3F], 0x11);
    EXPECT_EQ(settings[0x40], at40);
    EXPECT_EQ(SendRaw(unit, {'d', 0x22}), "\r");
    EXPECT_EQ(settings[0x3F], 0x11);
    EXPECT_EQ(settings[0x40], 0x22);
    // 'D' at 0x41 answers nothing once; the next 'D' reads 0x42.
    EXPECT_EQ(SendRaw(unit, {'a', 0x00, 0x41, 'D'}), "\r");
    EXPECT_EQ(SendRaw(unit, {'D'}), std::string(1, static_cast<char>(settings[0x42])));
    // Two losses so far: the 'd' at 0x3F and the 'D' at 0x41.
    EXPECT_EQ(unit.Counter("lost_replies"), 2u);

    // The second 'C' block of a page goes silent once: sent again it fills words 32 to 47.
    EXPECT_EQ(SendRaw(unit, {'e'}), "\r");
    std::vector<uint8_t> block = {'C', 0x10};
    // 32 zero bytes make 16 zero words, one full block.
    for (int k = 0; k < 32; ++k) block.push_back(0x00);
    EXPECT_EQ(SendRaw(unit, {'a', 0, 0}), "\r");
    EXPECT_EQ(SendRaw(unit, block), "\r");
    // The block is still loaded at words 16 to 31, so the third send fills 32 to 47.
    EXPECT_EQ(SendRaw(unit, block), "");
    EXPECT_EQ(SendRaw(unit, block), "\r");
    // The page at word 0x180 receives words 0 to 47, so word 0x180 + 47 is zero and word 0x180 +
    // 48 is still erased.
    EXPECT_EQ(SendRaw(unit, {'m', 0x01, 0x80}), "\r");
    const std::vector<uint8_t>& flash = unit.Memories().flash;
    EXPECT_EQ(flash[2 * (0x180 + 47)], 0x00);
    EXPECT_EQ(flash[2 * (0x180 + 48)], 0xFF);
    // 'R' at word 0x1AF (the last one loaded) is read silently once; the next 'R' reads
    // the erased word after it.
    EXPECT_EQ(SendRaw(unit, {'a', 0x01, 0xAF, 'R'}), "\r");
    EXPECT_EQ(SendRaw(unit, {'R'}), std::string("\xFF\xFF"));
    // With its single loss used up, the same read now returns the CR and the two zero bytes.
    EXPECT_EQ(SendRaw(unit, {'a', 0x01, 0xAF, 'R'}), std::string("\r\x00\x00", 3));
    // Four losses, one for each entry in lostReplies.
    EXPECT_EQ(unit.Counter("lost_replies"), 4u);
}

TEST(SimUnit, FlashPageThatDoesNotStick) {
    SimOptions o = InLoader();
    // The first write of page 3 is acknowledged but not stored; the next one is stored.
    o.faults.flashStuckPages = {{3, 1}};
    CSimUnit unit(o);
    EXPECT_EQ(Send(unit, "e"), "\r");
    const std::vector<uint16_t> zeros(128, 0x0000);
    WritePage(unit, 3, zeros);
    EXPECT_EQ(unit.Memories().flash[2 * 384], 0xFF);  // acknowledged, not written
    WritePage(unit, 3, zeros);
    EXPECT_EQ(unit.Memories().flash[2 * 384], 0x00);
}

// Builds "dew", the quarter digit, the page as four lower-case hex digits and 32 bytes as
// lower-case hex; Quarter(1, 5, 32) gives "dew10005" followed by bytes 0x20 to 0x3f.
std::string Quarter(int q, int page, uint8_t fill) {
    char head[16];
    std::snprintf(head, sizeof head, "dew%d%4.4x", q, page);
    std::string cmd = head;
    for (int i = 0; i < 32; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%2.2x", static_cast<uint8_t>(fill + i));
        cmd += hex;
    }
    return cmd + "\n";
}

// Quarter q starts at fill + 32 * q, so with fill 0 the four quarters write bytes 0 to 127 in
// order, matching expected below.
std::string WriteEepromPage(CSimUnit& unit, int page, uint8_t fill) {
    std::string acks;
    for (int q = 0; q < 4; ++q)
        acks += Send(unit, Quarter(q, page, static_cast<uint8_t>(fill + 32 * q)));
    return acks;
}

TEST(SimUnit, ContentEepromPages) {
    SimOptions o;
    o.startState = RunState::DebugMonitor;
    // Page 0x1c0 (448) ignores its first two whole-page writes.
    o.faults.eepromStuckPages = {{0x1c0, 2}};
    CSimUnit unit(o);
    EXPECT_NE(Send(unit, "dei\n").find("d51f"), std::string::npos);
    // Locked after start: acknowledged but not written.
    const std::string before = Send(unit, "det0005\n");
    ASSERT_EQ(before.size(), 128u);
    // Each of the four quarters is acknowledged with "\n" even though nothing is stored.
    EXPECT_EQ(WriteEepromPage(unit, 5, 0), "\n\n\n\n");
    EXPECT_EQ(Send(unit, "det0005\n"), before);

    // After "del0" the next page write is stored.
    EXPECT_EQ(Send(unit, "del0\n"), "\n");
    WriteEepromPage(unit, 5, 0);
    std::string expected(128, 0);
    for (int i = 0; i < 128; ++i) expected[i] = static_cast<char>(i);
    EXPECT_EQ(Send(unit, "det0005\n"), expected);

    // A stuck page keeps its bytes through two whole page writes, then takes the third.
    const std::string stuck = Send(unit, "det01c0\n");
    WriteEepromPage(unit, 0x1c0, 0);
    WriteEepromPage(unit, 0x1c0, 0);
    EXPECT_EQ(Send(unit, "det01c0\n"), stuck);
    WriteEepromPage(unit, 0x1c0, 0);
    EXPECT_EQ(Send(unit, "det01c0\n"), expected);
    // Two writes at page 5 and three at page 0x1c0 make five; the per-page counter is named with
    // 448, the decimal form of 0x1c0.
    EXPECT_EQ(unit.Counter("eeprom_page_writes"), 5u);
    EXPECT_EQ(unit.Counter("eeprom_page_writes.448"), 3u);

    // Badly formed page commands are refused: upper-case hex, short data, page 512.
    const std::string bad[] = {"det01C0\n", "dew00005" + std::string(62, '0') + "\n", "det0200\n"};
    for (const std::string& cmd : bad) EXPECT_EQ(Send(unit, cmd), "Invalid Command\r\n") << cmd;
}

TEST(SimUnit, ZonesClockAndRateChange) {
    SimOptions o;
    // The unit keeps a 12-hour clock, so time is given with AM/PM.
    o.clock24 = false;
    CSimUnit unit(o);
    EXPECT_EQ(Send(unit, "P1P?\n"), "P1P1\r\n");
    EXPECT_EQ(Send(unit, "P2P?\n"), "P2P0\r\n");
    EXPECT_EQ(Send(unit, "P1P0\n"), "\n");
    EXPECT_EQ(Send(unit, "P1P?\n"), "P1P0\r\n");
    EXPECT_EQ(Send(unit, "SST0\n"), "\n");
    EXPECT_EQ(Send(unit, "STF?\n"), "STF0\r\n");
    EXPECT_EQ(Send(unit, "STD7\n"), "\n");
    EXPECT_EQ(Send(unit, "STC02:05PM\n"), "\n");
    EXPECT_EQ(Send(unit, "STC14:05\n"), "Invalid Command\r\n");  // 24-hour text on a 12-hour unit
    // The day and time commands both took effect; the rejected 24-hour text left the time
    // unchanged.
    EXPECT_EQ(unit.ClockDay(), 7);
    EXPECT_EQ(unit.ClockTime(), "02:05PM");
    EXPECT_EQ(Send(unit, "SSB7\n"), "\n");  // acknowledged at the old rate
    // The reply to SSB7 came at 19200; from here on the host has to talk at 115200.
    EXPECT_EQ(unit.CurrentBaud(), 115200u);
    EXPECT_EQ(Send(unit, "?\n", 115200), "QRD 20 Version 2.14\r\n");
}

TEST(SimUnit, PowerCutRestartsInTheLoaderWithMemoriesKept) {
    SimOptions o;
    o.appBaud = 57600;
    // Two exchanges are answered, and the third meets the power cut.
    o.faults.powerCutAfter = 2;
    CSimUnit unit(o);
    EXPECT_EQ(Send(unit, "?\n", 57600), "QRD 20 Version 2.14\r\n");
    EXPECT_EQ(Send(unit, "SST0\n", 57600), "\n");
    // A copy, not a reference, so the comparison after the cut is against the values before it.
    const auto settings = unit.Memories().settings;
    EXPECT_EQ(Send(unit, "?\n", 57600), "");  // the third exchange meets the power cut
    EXPECT_EQ(unit.State(), RunState::Loader);
    EXPECT_EQ(unit.CurrentBaud(), 19200u);
    EXPECT_EQ(unit.Memories().settings, settings);
    // "S" at the default 19200 gets the loader's identity, confirming the loader rate.
    EXPECT_EQ(Send(unit, "S"), "QRD 20 ISP");
    EXPECT_EQ(Send(unit, "X"), "\r");  // code and marker intact: the application again
    EXPECT_EQ(unit.State(), RunState::Application);
}

TEST(SimUnit, ReplyFaults) {
    // Builds a unit with one reply fault that skips `after` exchanges and then affects `count` of
    // them, and collects the timed replies to four "SST0\n" exchanges.
    auto run = [](qrdsim::FaultKind kind, uint64_t after, uint64_t count) {
        SimOptions o;
        o.faults.kind = kind;
        o.faults.after = after;
        o.faults.count = count;
        o.faults.delayMs = 250;
        CSimUnit unit(o);
        std::vector<std::vector<qrdsim::SimChunk>> replies;
        for (int i = 0; i < 4; ++i) replies.push_back(unit.FeedTimed(Bytes("SST0\n"), 19200));
        return replies;
    };
    // Joins the bytes of all chunks and ignores their delays.
    auto bytes = [](const std::vector<qrdsim::SimChunk>& chunks) {
        std::string s;
        for (const auto& c : chunks) s += Text(c.bytes);
        return s;
    };
    // After 1, count 2: exchange 0 is answered, 1 and 2 are dropped, and 3 is answered again.
    auto drop = run(qrdsim::FaultKind::Drop, 1, 2);
    EXPECT_EQ(bytes(drop[0]), "\n");
    EXPECT_EQ(bytes(drop[1]), "");
    EXPECT_EQ(bytes(drop[2]), "");
    EXPECT_EQ(bytes(drop[3]), "\n");

    auto corrupt = run(qrdsim::FaultKind::Corrupt, 0, 1);
    EXPECT_NE(bytes(corrupt[0]), "\n");
    EXPECT_EQ(bytes(corrupt[1]), "\n");

    // Only the fourth reply is delayed, by 250 ms given as 250000 µs in its first chunk, and its
    // bytes are unchanged.
    auto delay = run(qrdsim::FaultKind::Delay, 3, 1);
    ASSERT_FALSE(delay[3].empty());
    EXPECT_EQ(delay[3].front().delayUs, 250000u);
    EXPECT_EQ(bytes(delay[3]), "\n");

    // With count 0 both replies after the first two exchanges are empty.
    auto silence = run(qrdsim::FaultKind::Silence, 2, 0);
    EXPECT_EQ(bytes(silence[1]), "\n");
    EXPECT_EQ(bytes(silence[2]), "");
    EXPECT_EQ(bytes(silence[3]), "");
}

}  // namespace
