// Name tables of the simulator's options and the scenario defaults.
#include "sim/SimOptions.h"

#include <string_view>

namespace qrdsim {

namespace {

// Maps command-line words to the option enums through constexpr tables of name/value pairs,
// searched linearly by Find. ScenarioName uses the scenario table in reverse to name a scenario.
// ResolveModel and ResolveDsp fill the model and DSP from the scenario when the options leave them
// unset. CheckOptions returns the first rule an option set breaks, or an empty string when it
// breaks none.
template <typename T>
struct Named {
    std::string_view name;
    T value;
};

constexpr Named<Model> kModels[] = {
    {"qrd20", Model::Qrd20}, {"qrd2", Model::Qrd2}, {"qrd30", Model::Qrd30}, {"d1", Model::D1}};
constexpr Named<RunState> kStates[] = {{"loader", RunState::Loader},
                                       {"app", RunState::Application},
                                       {"eeprog", RunState::EepromProgrammer},
                                       {"debug", RunState::DebugMonitor}};
constexpr Named<Dsp> kDsps[] = {{"367-bt4", Dsp::Bt4_367},
                                {"367-bt3", Dsp::Bt3_367},
                                {"366", Dsp::Dsp366},
                                {"none", Dsp::None}};
// Each of the ten scenarios appears once. ScenarioName returns the first name listed for a value,
// so a second name added later for the same value would never be reported.
constexpr Named<Scenario> kScenarios[] = {
    {"old-gen", Scenario::OldGen},
    {"later-gen", Scenario::LaterGen},
    {"later-gen-current", Scenario::LaterGenCurrent},
    {"current", Scenario::Current},
    {"loader", Scenario::Loader},
    {"eeprog-bt3", Scenario::EepromProgBt3},
    {"eeprog-bt4", Scenario::EepromProgBt4},
    {"debug", Scenario::Debug},
    {"other-model", Scenario::OtherModel},
    {"unsupported-dsp", Scenario::UnsupportedDsp},
};
constexpr Named<FaultKind> kFaults[] = {{"none", FaultKind::None},
                                        {"drop", FaultKind::Drop},
                                        {"corrupt", FaultKind::Corrupt},
                                        {"delay", FaultKind::Delay},
                                        {"silence", FaultKind::Silence}};

// Names are compared exactly, case included, and the first match wins. Unknown text, the empty
// string included, yields nullopt.
template <typename T, size_t N>
std::optional<T> Find(const Named<T> (&table)[N], const std::string& text) {
    for (const Named<T>& entry : table) {
        if (entry.name == text) return entry.value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Model> ParseModel(const std::string& text) { return Find(kModels, text); }
std::optional<RunState> ParseRunState(const std::string& text) { return Find(kStates, text); }
std::optional<Dsp> ParseDsp(const std::string& text) { return Find(kDsps, text); }
std::optional<Scenario> ParseScenario(const std::string& text) { return Find(kScenarios, text); }
std::optional<FaultKind> ParseFaultKind(const std::string& text) { return Find(kFaults, text); }

const char* ScenarioName(Scenario scenario) {
    for (const Named<Scenario>& entry : kScenarios) {
        // Every name views a string literal, so data() points at a zero-terminated string that
        // lives as long as the program.
        if (entry.value == scenario) return entry.name.data();
    }
    // Reached only for a value missing from the table, such as an integer cast to Scenario outside
    // its ten values.
    return "?";
}

Model ResolveModel(const SimOptions& options) {
    if (options.model) return *options.model;
    // An explicit model always wins. Without one, only OtherModel gives Qrd30 and every other
    // scenario gives Qrd20.
    return options.scenario == Scenario::OtherModel ? Model::Qrd30 : Model::Qrd20;
}

Dsp ResolveDsp(const SimOptions& options) {
    if (options.dsp) return *options.dsp;
    // EepromProgBt4 falls to the default Bt4_367 along with every scenario not listed.
    switch (options.scenario) {
        case Scenario::UnsupportedDsp:
            return Dsp::Dsp366;
        case Scenario::EepromProgBt3:
            return Dsp::Bt3_367;
        default:
            return Dsp::Bt4_367;
    }
}

std::string CheckOptions(const SimOptions& options) {
    bool rateOk = false;
    // The rate must equal one table entry exactly: 19200 passes, 14400 fails.
    for (uint32_t r : kDeviceRates) rateOk = rateOk || r == options.appBaud;
    if (!rateOk) return "application rate must be one of 1200 ... 115200";
    const std::string& v = options.loaderVersion;
    // An empty version is accepted. CSimUnit::LoaderVersionNumber yields 0 when the first digit is
    // '0', so "05" passes here but counts as 0 there.
    if (!v.empty() && (v.size() != 2 || v[0] < '0' || v[0] > '9' || v[1] < '0' || v[1] > '9')) {
        return "loader version must be two digits";
    }
    // The sizes here equal kFlashBytes, kSettingsBytes and kEepromBytes, the sizes LoadMemories
    // demands of saved files.
    if (!options.flashImage.empty() && options.flashImage.size() != 131072) {
        return "flash image must be 131072 bytes";
    }
    if (!options.settingsImage.empty() && options.settingsImage.size() != 4096) {
        return "settings memory must be 4096 bytes";
    }
    if (!options.eepromImage.empty() && options.eepromImage.size() != 65536) {
        return "EEPROM content must be 65536 bytes";
    }
    // Current is the only scenario that cannot build its own flash image.
    if (options.scenario == Scenario::Current && options.flashImage.empty()) {
        return "scenario current needs the current main image (--flash-file)";
    }
    if (!options.signature.empty() && options.signature.size() != 3) {
        return "chip signature must be 3 bytes";
    }
    // The field is unsigned, so only the upper bound needs a check, and 0 passes.
    if (options.adapterLatencyMs > kMaxAdapterLatencyMs) {
        return "adapter latency must lie between 0 and 255 ms";
    }
    if (options.oneByteReceive && !options.realistic) {
        return "a one-byte receive buffer drops bytes by the line's timing: it needs --realistic";
    }
    if (options.faults.probability < 0.0 || options.faults.probability > 1.0) {
        return "fault probability must lie between 0 and 1";
    }
    // The checks run in order, so a set that breaks several rules reports only the first.
    return {};
}

}  // namespace qrdsim
