// A scripted unit for the EEPROM operations: serves the line commands they send
// (identification, zone power, rate change, debug monitor, page commands) over an
// in-process port with a virtual clock, and records every command it received.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/Progress.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "testkit/VirtualClock.h"

namespace qrdtest {

// A Monday noon on a virtual clock.
class CFakeClock : public CVirtualClock {
public:
    CFakeClock() : CVirtualClock(qrd::LocalTime{1, 12, 0}) {}
};

enum class FakeMode { Application, EepromProgrammer, DebugMonitor };

class CFakeEepromUnit {
public:
    static constexpr int kPages = 512;
    static constexpr int kPageBytes = 128;

    // ---- Set-up ----
    FakeMode mode = FakeMode::Application;
    uint32_t unitBaud = 19200;
    std::string programmerBanner = "QRD 20 EEPROM Prog BT4 v0.90";
    std::string identifyReply = "QRD 20 Version 2.21";  // application's answer to "?"
    std::string deiReply = "ee d51f 0100";
    std::set<int> stuckPages;       // writes to these pages never stick
    std::map<int, int> shortReads;  // page -> how many of its next reads deliver 100 bytes
    std::array<bool, 3> zoneOn = {true, false, true};
    std::set<int> zonesStuckOn;
    bool answerRateQueryInvalid = false;  // "?" answered "Invalid Command" by the application
    bool ignoresDebugEntry = false;       // the application stays put on "D6079.2"
    bool ignoresDebugExit = false;        // the debug monitor stays put on "dx", "@0", "d0"
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(kPages * kPageBytes, 0xFF);

    // ---- Observation ----
    std::vector<std::string> commands;  // every non-empty line received, in order
    int CountCommands(const std::string& prefix) const;
    int PageWrites(int page) const;  // completed quarter writes / 4
    int PageReads(int page) const;
    std::vector<uint8_t> Page(int page) const;
    void ClearLog();

    // ---- Port side ----
    void Receive(std::span<const uint8_t> bytes, uint32_t hostBaud);
    std::deque<uint8_t> pending;  // bytes on their way to the host

private:
    void HandleLine(const std::string& line);
    void Reply(const std::string& text);
    std::string m_line;
    std::vector<int> m_quarterWrites = std::vector<int>(kPages, 0);
    std::vector<int> m_reads = std::vector<int>(kPages, 0);
};

// Opens "COM1" onto the fake unit.
class CFakeUnitPorts : public qrd::IPortProvider {
public:
    CFakeUnitPorts(CFakeEepromUnit& unit, CFakeClock& clock) : m_unit(unit), m_clock(clock) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override;
    int opens = 0;
    uint32_t hostBaud = 19200;  // the rate the installer last set, kept across opens

private:
    CFakeEepromUnit& m_unit;
    CFakeClock& m_clock;
};

// Records what the operation did with the bar.
class CRecordingProgress : public qrd::IProgress {
public:
    void SetRange(int low, int high) override {
        calls.push_back("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void SetPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }
    void Show() override { calls.push_back("show"); }
    void Hide() override { calls.push_back("hide"); }
    void ShowLine(const std::string& line) override { calls.push_back("line " + line); }
    std::vector<std::string> calls;
};

}  // namespace qrdtest
