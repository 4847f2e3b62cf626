// What the simulated unit is and how it starts: model, running code, rates, loader,
// DSP board, scenario of its memories, and the faults it injects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrdsim {

enum class Model { Qrd20, Qrd2, Qrd30, D1 };

// What runs in the unit's main controller.
enum class RunState { Loader, Application, EepromProgrammer, DebugMonitor };

// DSP board: type and identity that the debug monitor's memory reads report.
enum class Dsp { Bt4_367, Bt3_367, Dsp366, None };

// Starting memories of a fresh unit.
enum class Scenario {
    OldGen,           // older main code, settings record of the oldest generation
    LaterGen,         // older main code, later-generation settings record
    LaterGenCurrent,  // older main code, later-generation record in the current block versions
    Current,          // current main code (flash image supplied), current record
    Loader,           // sits in its loader: flash erased, code-valid marker cleared
    EepromProgBt3,    // runs the EEPROM programmer naming BT3
    EepromProgBt4,    // runs the EEPROM programmer naming BT4
    Debug,            // older main code, debug monitor running
    OtherModel,       // a QRD 30 running its application
    UnsupportedDsp,   // older main code on an older DSP board (366)
};

// The rates of the unit's own numbering ("SSB<d>": 1200 -> 0 ... 115200 -> 7).
constexpr uint32_t kDeviceRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A USB-serial adapter's latency timer takes values from 1 to 255 ms.
constexpr uint32_t kMaxAdapterLatencyMs = 255;

enum class FaultKind { None, Drop, Corrupt, Delay, Silence };

struct SimFaults {
    // Reply faults, applied per exchange (one complete command and its reply).
    FaultKind kind = FaultKind::None;
    uint64_t after = 0;          // first affected exchange is number after + 1
    uint64_t count = 1;          // affected exchanges from there; 0 = all (Silence: forever)
    double probability = 0.0;    // > 0: each exchange after `after` hit with this chance
    uint32_t seed = 1;           // for the probability draws and corrupted byte positions
    uint32_t delayMs = 1000;     // Delay: reply held back this long
    uint64_t powerCutAfter = 0;  // > 0: power fails as exchange number powerCutAfter + 1 arrives

    struct Repeat {
        uint32_t where;  // EEPROM page or settings address
        uint32_t times;  // how many times the fault strikes there
    };
    std::vector<Repeat> eepromStuckPages;   // writes to the page do not stick
    std::vector<Repeat> settingsBadReads;   // reads of the byte return a wrong value
    std::vector<Repeat> settingsBadWrites;  // writes of the byte do not stick
    std::vector<Repeat> flashStuckPages;    // writes of the flash page do not stick
    uint32_t stuckFuseWrites = 0;           // the first this many fuse writes do not stick
    uint32_t failedStarts = 0;              // the first this many loader exits start nothing
    std::vector<Repeat> eepromShortReads;   // reads of the EEPROM page break off early

    // A line command acknowledged with a lone LF but not carried out.
    struct IgnoredLine {
        std::string line;  // the whole line, without its LF
        uint32_t times;    // how many times it is ignored
    };
    std::vector<IgnoredLine> ignoredLines;

    // A loader command carried out whose reply never reaches the host.
    struct LostReply {
        uint8_t letter;  // command letter
        uint32_t where;  // the address it acts on: its own argument for 'a' and 'm',
                         // else the unit's current address when it arrives
        uint32_t times;  // how many times the reply is lost there
    };
    std::vector<LostReply> lostReplies;

    // A loader command that never reaches the unit: neither carried out nor answered.
    struct LostCommand {
        uint8_t letter;
        uint32_t times;  // how many times it is lost
    };
    std::vector<LostCommand> lostCommands;

    // Power fails as the nth execution of a loader command (counted from 1) arrives.
    struct CommandCut {
        uint8_t letter = 0;
        uint64_t nth = 0;  // 0: never
    };
    CommandCut powerCutAt;
    // A garbled byte in the page stream taken as 'e': the chip is erased before the page's
    // write is carried out (where: flash page).
    std::vector<Repeat> strayErasePages;
};

struct SimOptions {
    Scenario scenario = Scenario::LaterGen;
    // Unset fields take the scenario's value (see ResolveModel and friends).
    std::optional<Model> model;
    std::optional<RunState> startState;  // unset: boot from what the memories hold
    uint32_t appBaud = 19200;            // rate the application talks at after a start
    std::string loaderVersion = "21";    // two digits ("21" -> 201, "30" -> 300); empty: none
    std::string loaderIdent;             // reply to "S"; empty: by model
    std::vector<uint8_t> signature;      // loader's "s" reply (3 bytes as sent); empty: by chip
    std::string eepromIdent;             // reply to "dei" without CR LF; empty: the usual chip's
    std::optional<Dsp> dsp;              // default: the scenario's
    bool clock24 = true;                 // 24-hour clock ("STF1") or 12-hour ("STF0")
    bool realistic = false;              // device latencies and line-rate pacing
    uint32_t adapterLatencyMs = 0;       // > 0: replies reach the host at ticks of this period
    // The loader takes one byte into its receive buffer while it works on a command or
    // sends its reply, and drops any further byte that arrives then (realistic mode).
    bool oneByteReceive = false;
    std::vector<uint8_t> flashImage;     // 131072 bytes, or empty for the scenario's
    std::vector<uint8_t> settingsImage;  // 4096 bytes, or empty for the scenario's record
    std::vector<uint8_t> eepromImage;    // 65536 bytes, or empty for the stand-in content
    SimFaults faults;
};

// Name tables for the command line and for messages.
std::optional<Model> ParseModel(const std::string& text);
std::optional<RunState> ParseRunState(const std::string& text);
std::optional<Dsp> ParseDsp(const std::string& text);
std::optional<Scenario> ParseScenario(const std::string& text);
std::optional<FaultKind> ParseFaultKind(const std::string& text);
const char* ScenarioName(Scenario scenario);

// The scenario's choices where the options leave a field unset.
Model ResolveModel(const SimOptions& options);
Dsp ResolveDsp(const SimOptions& options);

// Empty when the options describe a unit that can be built, else the reason.
std::string CheckOptions(const SimOptions& options);

}  // namespace qrdsim
