// A small scripted unit for exact byte and retry checks of the flash operations: its
// loader answers the flash, fuse and settings-memory letters, its application the few
// text commands the flash operations send, and every write is logged. Time is virtual.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ProgressLog.h"
#include "ReadWindows.h"
#include "flash/FlashProgrammer.h"
#include "flash/SettingsMemory.h"
#include "link/DeviceLink.h"
#include "link/Progress.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "tests/common/VirtualClock.h"

namespace qrdtest {

// Virtual time on a Saturday at 14:05.
class CScriptClock : public CVirtualClock {
public:
    CScriptClock() : CVirtualClock(qrd::LocalTime{6, 14, 5}) {}
};

// The unit behind the port: what it runs and how it misbehaves.
class CFlashTestUnit {
public:
    CFlashTestUnit();

    // ---- What it is ----
    bool inLoader = true;
    bool inDebug = false;        // debug monitor (entered with "D6079.2\n")
    bool mega103Fuses = true;    // fuse read-back shows SPIEN (0x20) programmed
    std::string version = "21";  // loader's "V" reply
    std::vector<uint8_t> signature = {0x01, 0x97, 0x1E};
    std::map<uint8_t, uint8_t> fuses = {{'F', 0x00}, {'G', 0x00}, {'J', 0x00}};
    std::string identity = "QRD 20 Version 2.21\n";  // application's "?\n" reply
    std::string checksumReply;                       // "CS\n" reply; empty: the flash's sum
    char clockFormat = '1';                          // "STF?\n" reply's fourth character
    std::vector<uint8_t> flash;                      // 131,072 bytes, erased
    std::array<uint8_t, qrd::kSettingsBytes> settings{};

    // ---- How it misbehaves ----
    int fuseWritesIgnored = 0;        // that many fuse writes do not stick
    std::set<uint8_t> silentLetters;  // loader letters never answered
    int exitsIgnored = 0;             // that many "X" are acknowledged but the loader stays
    int opensAllowed = 1 << 30;       // opens after this many fail (port busy)
    int firstAddressNaks = 0;         // that many "a" commands are not acknowledged
    std::map<int, int> badReads;      // word address -> that many wrong 'R' replies
    std::map<int, int> lostReads;     // word address -> from there, that many 'R' unanswered
    std::map<int, int> doubledReads;  // word address -> that many 'R' answered with a byte more
    std::map<int, int> settingsWritesIgnored;  // settings address -> that many 'd' do not stick
    // Replies to lines of the application and debug monitor ("" = the default reply).
    std::function<std::string(const std::string& line)> lineHandler;

    // ---- What happened ----
    std::vector<std::vector<uint8_t>> writes;  // every write, wake line feeds included
    std::vector<uint32_t> writeMs;             // the clock at each write
    std::vector<std::string> lines;            // application lines received, without LF
    std::vector<int> pagesWritten;             // first word address of each 'm'
    int opens = 0;
    int exits = 0;
    std::deque<uint8_t> wire;  // sent by the unit, not yet read

    // Commands written (wake line feeds left out).
    std::vector<std::vector<uint8_t>> Commands() const;
    // Count of commands that begin with the letter, in loader state or not; each read
    // of a window of reads counts.
    int CountLetter(uint8_t letter) const;
    // The reads of each write of 'R' commands, in order (1 for a read alone).
    std::vector<size_t> ReadWrites() const;
    // A write of several 'R' commands.
    static bool IsReadWindow(std::span<const uint8_t> command);

    std::vector<uint8_t> Answer(std::span<const uint8_t> written);

private:
    std::vector<uint8_t> AnswerLoader(std::span<const uint8_t> command);
    std::vector<uint8_t> AnswerLine(const std::string& line);
    uint16_t FlashSum() const;

    int m_address = 0;
    std::vector<uint8_t> m_pageBuffer;
    int m_bufferWords = 0;
    int m_losing = 0;  // replies still to be lost
};

// Port provider whose ports all talk to one CFlashTestUnit.
class CScriptPorts : public qrd::IPortProvider {
public:
    CScriptPorts(CFlashTestUnit& unit, CScriptClock& clock) : m_unit(unit), m_clock(clock) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override;

private:
    CFlashTestUnit& m_unit;
    CScriptClock& m_clock;
};

// A link on COM1 of the scripted unit, port open at 115200 and the loader version known.
struct FlashRig {
    CFlashTestUnit unit;
    CScriptClock clock;
    CScriptPorts ports{unit, clock};
    qrd::CDeviceLink link{ports, clock};
    qrd::CFlashProgrammer flash{link};
    qrd::CSettingsMemory memory{link};
    CProgressLog progress;
    std::string status;

    FlashRig();
};

}  // namespace qrdtest
