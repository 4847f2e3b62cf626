// The simulated QRD 20 as seen from its serial connector: bytes in at the host's line
// rate, bytes out. It models the loader, the application, the EEPROM programmer and
// the debug monitor, their rates, memories and the faults chosen in the options.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimMemories.h"
#include "sim/SimOptions.h"

namespace qrdsim {

// Output produced for one input: after delayUs of device work (counted from the
// end of the previous chunk, or from the input's arrival), `bytes` leave the unit at
// `baud` (10 bits per byte when paced).
struct SimChunk {
    uint32_t delayUs = 0;
    uint32_t baud = 0;
    std::vector<uint8_t> bytes;
};

class CSimUnit {
public:
    explicit CSimUnit(const SimOptions& options);
    // A unit whose memories come from an earlier run (state dir).
    CSimUnit(const SimOptions& options, SimMemories memories);

    // Feeds bytes that the host sent at hostBaud; returns what the unit sends back.
    std::vector<uint8_t> Feed(std::span<const uint8_t> in, uint32_t hostBaud);
    // The same with the device work and rates of each part of the reply.
    std::vector<SimChunk> FeedTimed(std::span<const uint8_t> in, uint32_t hostBaud);

    RunState State() const { return m_state; }
    uint32_t CurrentBaud() const { return m_baud; }
    const SimMemories& Memories() const { return m_mem; }
    SimMemories& MutableMemories() { return m_mem; }
    const SimOptions& Options() const { return m_options; }
    // Faults from now on, as a new fault strikes a unit already in use.
    SimFaults& MutableFaults() { return m_options.faults; }
    Model UnitModel() const { return m_model; }

    // Counters: flash_page_writes, flash_word_reads, settings_byte_reads, ...
    const std::map<std::string, uint64_t>& Counters() const { return m_counters; }
    void SetCounters(std::map<std::string, uint64_t> counters) { m_counters = std::move(counters); }
    uint64_t Counter(const std::string& name) const;
    uint64_t Exchanges() const { return m_exchanges; }
    // Day (1..7) and time text last set through "STD" / "STC"; 0 / "" when never set.
    int ClockDay() const { return m_clockDay; }
    const std::string& ClockTime() const { return m_clockTime; }
    bool ZonePower(int zone) const { return m_zoneOn.at(zone - 1); }

    // Power fails and returns: the unit restarts in its loader at 19200.
    void CutPower();
    // The 16-bit sum of all flash bytes, as the running code reports it.
    uint16_t FlashChecksum() const;
    // Loader version as a number (201, 300) or 0 when the loader has none.
    int LoaderVersionNumber() const;

private:
    using LineHandler = void (CSimUnit::*)(std::string_view args);
    struct LineCommand {
        std::string_view prefix;  // command text before its arguments
        bool exact;               // the whole line must equal prefix
        LineHandler handler;
    };
    using LoaderHandler = void (CSimUnit::*)(std::span<const uint8_t> args);
    struct LoaderCommand {
        uint8_t letter;
        uint8_t argBytes;  // fixed arguments after the letter
        LoaderHandler handler;
    };

    void Init();
    void ProcessByte(uint8_t b);
    bool BeginExchange();
    void EndExchange();
    void Emit(std::string_view text);
    void Emit(std::span<const uint8_t> bytes);
    void EmitByte(uint8_t b);
    void Busy(uint32_t us);  // device work before whatever it sends next
    void Count(const char* name, uint64_t n = 1) { m_counters[name] += n; }
    void Start(RunState state);  // starts running code at its start rate
    void Boot();                 // what the loader's "X" starts
    void SwitchBaud(uint32_t baud) { m_baud = baud; }
    uint32_t Latency(uint32_t us) const { return m_options.realistic ? us : 0; }

    // Loader dialect (SimLoader.cpp).
    void LoaderByte(uint8_t b);
    size_t LoaderArgsNeeded() const;
    const LoaderCommand* FindLoaderCommand(uint8_t letter) const;
    bool IsMega128() const { return LoaderVersionNumber() >= 300; }
    // The address a command acts on: its own argument for 'a' and 'm', else the current one.
    uint32_t LoaderCommandAddress(uint8_t letter, std::span<const uint8_t> args) const;
    // True when the reply of this command at this address is to be lost (lost-reply fault).
    bool TakeLostReply(uint8_t letter, uint32_t where);
    // True when this loader command is to be lost on its way in (lost-command fault).
    bool TakeLostCommand(uint8_t letter);
    // True when this fuse write is not to stick (stuck-fuse fault).
    bool TakeStuckFuseWrite();
    void OnLoaderUnknown(std::span<const uint8_t> args);
    void OnLoaderProgramMode(std::span<const uint8_t> args);
    void OnLoaderSignature(std::span<const uint8_t> args);
    void OnLoaderIdentify(std::span<const uint8_t> args);
    void OnLoaderVersion(std::span<const uint8_t> args);
    void OnLoaderQuery(std::span<const uint8_t> args);
    // Flash to 0xFF, and the settings memory too unless the EEPROM-preserve fuse is on.
    void EraseChip();
    void OnLoaderReadFuse(std::span<const uint8_t> args);
    void OnLoaderWriteFuse(std::span<const uint8_t> args);
    void OnLoaderReadHighFuse(std::span<const uint8_t> args);
    void OnLoaderWriteHighFuse(std::span<const uint8_t> args);
    void OnLoaderReadExtFuse(std::span<const uint8_t> args);
    void OnLoaderWriteExtFuse(std::span<const uint8_t> args);
    void OnLoaderErase(std::span<const uint8_t> args);
    void OnLoaderAddress(std::span<const uint8_t> args);
    void OnLoaderLoadPage(std::span<const uint8_t> args);
    void OnLoaderWritePage(std::span<const uint8_t> args);
    void OnLoaderReadWord(std::span<const uint8_t> args);
    void OnLoaderWriteSettings(std::span<const uint8_t> args);
    void OnLoaderReadSettings(std::span<const uint8_t> args);
    void OnLoaderAck(std::span<const uint8_t> args);
    void OnLoaderBaud(std::span<const uint8_t> args);
    void OnLoaderExit(std::span<const uint8_t> args);

    // Line dialect (SimLineCommands.cpp).
    void LineByte(uint8_t b);
    void ExecuteLine(std::string_view line);
    std::span<const LineCommand> LineTable() const;
    void OnInvalid(std::string_view args);
    void OnLoneLf(std::string_view args);
    void OnIdentify(std::string_view args);
    void OnChecksum(std::string_view args);
    void OnRestartLoader(std::string_view args);
    void OnEnterDebug(std::string_view args);
    void OnLeaveDebug(std::string_view args);
    void OnDebugStartLoader(std::string_view args);
    void OnDspType(std::string_view args);
    void OnDspIdentity(std::string_view args);
    void OnZone(std::string_view args);
    void OnClockFormat(std::string_view args);
    void OnClockDay(std::string_view args);
    void OnClockTime(std::string_view args);
    void OnSetBaud(std::string_view args);
    void OnEepromId(std::string_view args);
    void OnEepromLock(std::string_view args);
    void OnEepromWrite(std::string_view args);
    void OnEepromRead(std::string_view args);

    bool TakeRepeatFault(std::vector<SimFaults::Repeat>& list, uint32_t where);
    // True when this line is to be acknowledged but not carried out (ignored-line fault).
    bool TakeIgnoredLine(std::string_view line);

    SimOptions m_options;
    SimMemories m_mem;
    Model m_model = Model::Qrd20;
    Dsp m_dsp = Dsp::Bt4_367;
    RunState m_state = RunState::Loader;
    uint32_t m_baud = 19200;
    uint32_t m_hostBaud = 19200;

    // Loader registers.
    std::vector<uint8_t> m_loaderCmd;  // letter and arguments collected so far
    uint32_t m_address = 0;
    std::array<uint16_t, kFlashPageWords> m_pageBuffer{};

    // Line dialect.
    std::string m_line;
    bool m_eepromLocked = true;
    int m_stuckPage = -1;  // page whose current write does not stick
    std::array<bool, 3> m_zoneOn{true, false, false};
    int m_clockDay = 0;
    std::string m_clockTime;

    // Exchanges and faults.
    std::vector<SimChunk> m_out;       // output of the current Feed
    std::vector<SimChunk> m_exchange;  // output of the exchange in progress
    uint64_t m_exchanges = 0;
    FaultKind m_exchangeFault = FaultKind::None;
    bool m_silent = false;
    bool m_powerCutDone = false;
    uint64_t m_cutCommandsSeen = 0;  // executions of the power-cut command so far
    std::mt19937 m_rng;
    std::map<std::string, uint64_t> m_counters;
};

}  // namespace qrdsim
