// A scripted far end for the link's tests: serial lines whose peer answers what the
// link writes, on a virtual clock that only moves when the link waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "testkit/VirtualClock.h"

namespace qrdtest {

class CStepClock : public CVirtualClock {
public:
    CStepClock() : CVirtualClock(qrd::LocalTime{}) {}
    // Milliseconds since the clock was made.
    uint32_t Elapsed() const {
        return static_cast<uint32_t>(NowUs() / 1000) - kVirtualClockStartMs;
    }
};

// One serial line as the installer's side sees it, with the counters the tests check.
class CScriptedLine {
public:
    explicit CScriptedLine(CStepClock& clock) : m_clock(clock) {}

    // The peer: called with every write that reaches the line.
    std::function<void(CScriptedLine&, qrd::Bytes)> onWrite;

    // Queues bytes that arrive delayMs from now.
    void Reply(std::string_view bytes, uint32_t delayMs = 1);
    // Bytes that have arrived and were not read yet.
    size_t Pending() const;
    CStepClock& Clock() { return m_clock; }

    // Clears the faults below.
    void ClearFaults() {
        busy = failGetLine = failSetLine = failGetTimeouts = failSetTimeouts = stream = false;
        purgeFailures = 0;
    }

    // Faults.
    bool busy = false;
    bool failGetLine = false;
    bool failSetLine = false;
    bool failGetTimeouts = false;
    bool failSetTimeouts = false;
    int purgeFailures = 0;  // the next this many purges fail; -1: every purge fails
    bool stream = false;    // an endless stream of bytes, whatever is purged

    // State and counters.
    uint32_t baud = 9600;
    qrd::TimeoutSet timeouts = qrd::TimeoutSet::Normal;
    int openHandles = 0;
    int opens = 0;
    int purges = 0;
    int reads = 0;
    int waits = 0;
    size_t streamed = 0;
    std::vector<uint32_t> baudsSet;
    std::vector<std::string> writes;  // each write, as text
    std::vector<uint32_t> writeMs;    // the clock at each write

    // How many writes equal the given text.
    int CountWrites(std::string_view text) const;
    // All written bytes, in order.
    std::string Written() const;

    // ISerialPort behaviour, used by CScriptedPort.
    bool Read(std::span<uint8_t> buffer, size_t& received);
    bool Write(std::span<const uint8_t> data, size_t& written);
    bool WaitReadable(uint32_t timeoutMs);
    bool Purge();

private:
    struct Arrival {
        uint32_t at;
        uint8_t byte;
    };
    bool Arrived(const Arrival& a) const {
        return static_cast<int32_t>(m_clock.NowMs() - a.at) >= 0;
    }
    // Moves the clock to the next arrival when it comes within ms; else by ms.
    bool AdvanceUntilArrival(uint32_t ms);

    CStepClock& m_clock;
    std::deque<Arrival> m_input;
};

// Opens the scripted lines by their COM name; other names do not exist.
class CScriptedPorts : public qrd::IPortProvider {
public:
    CScriptedLine& Add(const std::string& comName);
    CScriptedLine& Line(const std::string& comName) { return *m_lines.at(comName); }
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override;
    std::vector<std::string> openAttempts;
    CStepClock clock;

private:
    std::map<std::string, std::unique_ptr<CScriptedLine>> m_lines;
};

// A unit behind a scripted line, enough of it for the search, the state changes, the
// rate switch ("SSB<d>") and the debug monitor's entry: it hears and answers only at its
// current rate. Other lines take their answers from the test.
class CFakeUnit {
public:
    enum class Mode { Application, EepromProgrammer, DebugMonitor, Loader, Silent };

    Mode mode = Mode::Application;
    uint32_t appBaud = 19200;
    uint32_t loaderBaud = 19200;
    uint32_t debugBaud = 19200;
    std::string banner = "QRD 20 Version 2.21\r\n";  // application or EEPROM programmer
    std::string loaderName = "QRD 20 ISP V2.1\r\n";  // the reply to "S"
    std::string loaderVersion = "21";                // the reply to "V"
    std::string loaderProbeReply = "??";             // the loader's reply to "?\n"
    // The loader's answer to a lone wake line feed, and when it reaches the host.
    std::string loaderWakeReply;
    uint32_t loaderWakeReplyDelayMs = 1;
    // Answers to lines of the application and the debug monitor: a non-empty answer is
    // sent instead of the unit's own (lines it does not know it answers as invalid).
    std::function<std::string(const std::string& line)> lineReplies;
    std::vector<std::string> lines;       // every line heard, without its LF
    bool loaderStartsApplication = true;  // on "X"
    // The loader's flash read-back: 'x', 'P', 's', 'a' and 'R', 'y'.
    std::vector<uint8_t> flash;              // low byte of each word first; empty: erased
    std::string signature = "\x01\x97\x1E";  // the reply to 's'
    int addressNaks = 0;                     // that many 'a' go unacknowledged
    std::map<int, int> badReads;             // word -> that many 'R' replies with two bits flipped
    std::map<int, int> lostReads;            // word -> from there, that many 'R' unanswered
    std::map<int, int> doubledReads;         // word -> that many 'R' replies with a byte more
    bool loaderAcknowledgesSpeed = true;     // CR to "h"
    int loaderVersionQueries = 0;
    std::vector<uint8_t> speedDivisors;  // every "h" argument received

    // Attaches the unit to a line: from now on it answers what the line carries.
    void Attach(CScriptedLine& line);
    uint32_t CurrentBaud() const;

private:
    void OnBytes(CScriptedLine& line, qrd::Bytes bytes);
    void OnLine(CScriptedLine& line, const std::string& text);
    void OnLoaderByte(CScriptedLine& line, uint8_t byte);
    // Every start of the loader is at 19200.
    void StartLoader() {
        mode = Mode::Loader;
        loaderBaud = 19200;
    }

    std::string m_line;
    void OnLoaderCommand(CScriptedLine& line, int letter, const std::string& args);
    void OnReadWord(CScriptedLine& line);

    int m_loaderArgCommand = 0;  // a loader command still waiting for its argument bytes
    std::string m_loaderArgs;
    int m_address = 0;
    int m_losing = 0;  // 'R' replies still to be lost
};

// Records the trace.
class CTraceLog : public qrd::ILinkTrace {
public:
    struct Entry {
        bool sent;
        std::string bytes;
        std::string operation;
    };
    void OnBytes(bool sent, qrd::Bytes bytes, const char* operation) override {
        entries.push_back({sent, std::string(bytes.begin(), bytes.end()), operation});
    }
    std::vector<Entry> entries;
};

// A link on a scripted COM1.
class LinkTest : public ::testing::Test {
protected:
    void OpenCom1() {
        link.SelectPort("COM1");
        ASSERT_EQ(link.OpenPort(status), 1);
    }
    // A fake unit on COM1, the port open at the unit's rate index.
    void AttachUnit(int baudIndex = 0) {
        unit.Attach(com1);
        link.Assume(link.Identity().SetBaudIndex(baudIndex));
        OpenCom1();
    }
    uint32_t Elapsed() const { return ports.clock.Elapsed(); }

    CScriptedPorts ports;
    CScriptedLine& com1 = ports.Add("COM1");
    CFakeUnit unit;
    qrd::CDeviceLink link{ports, ports.clock};
    std::string status;
};

}  // namespace qrdtest
