// End to end, in real time: the installer's own serial layer on a pseudo-terminal
// against the simulated unit program (build/qrd20-sim), and the installer program's
// console mode with its exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/FrontEndTexts.h"
#include "app/InstallerSession.h"
#include "app/PressHistory.h"
#include "app/UpdateTimeEstimate.h"
#include "common/TempDir.h"
#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"
#include "platform/PortList.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsJournal.h"
#include "settings/SettingsModel.h"
#include "sim/SampleRecords.h"
#include "sim/SimState.h"
#include "testkit/SimProcess.h"
#include "tests/app/SequenceRecorder.h"
#include "tests/common/InProcessSim.h"
#include "tests/common/SavedEnvVar.h"

namespace {

namespace fs = std::filesystem;
using qrdtest::CSequenceRecorder;

const std::string kInstaller = std::string(QRD_BUILD_DIR) + "/qrd20-installer";

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Image(qrd::FlashImageId id) {
    qrd::FlashImage image = qrd::GetFlashImage(id);
    return {image.begin(), image.end()};
}

bool IsRecordAddress(int i) { return (i >= 16 && i < 64) || (i >= 96 && i < 3584); }

// Each test's own folder, named after the test program.
struct TempDir : qrdtest::TempDir {
    TempDir() : qrdtest::TempDir("qrd-e2e") {}
};

// One press (or several) of the installer, in this process, on the simulator's pty.
struct InstallerRun {
    TempDir dir;
    CSequenceRecorder view;
    std::unique_ptr<qrd::CInstallerSession> session;

    explicit InstallerRun(const std::string& link) {
        qrd::InstallerOptions options;
        options.portPaths = {link};
        options.backupFolder = (dir.path / "backups").string();
        options.traceFile = (dir.path / "trace.txt").string();
        session = std::make_unique<qrd::CInstallerSession>(options, view, &view);
    }
    const std::string& Press() {
        session->Sequence().OnInstallUpgradeNow();
        return session->Sequence().Status();
    }
    // Presses until updated or up to date; the number of presses, 0 when it never got there.
    int PressUntilDone(int maxPresses) {
        for (int press = 1; press <= maxPresses; ++press) {
            const std::string& s = Press();
            if (s == qrd::kStatusComplete || s == qrd::kStatusUpToDate) return press;
        }
        return 0;
    }
    std::string Trace() {
        std::ifstream in(dir.path / "trace.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

std::vector<uint8_t> ConvertedRecord(const std::vector<uint8_t>& original) {
    qrd::CSettingsModel model;
    std::array<uint8_t, qrd::kSettingsRecordBytes> in{}, out{};
    std::copy(original.begin(), original.end(), in.begin());
    qrd::ConvertSettings(model, in, out);
    return {out.begin(), out.end()};
}

void ExpectSettingsCarriedOver(const std::vector<uint8_t>& now,
                               const std::vector<uint8_t>& original) {
    ASSERT_EQ(now.size(), original.size());
    const std::vector<uint8_t> converted = ConvertedRecord(original);
    EXPECT_EQ(now[0], 'v');
    EXPECT_EQ(now[1], 'v');
    for (int i = 2; i < qrd::kSettingsBytes; ++i) {
        ASSERT_EQ(now[i], IsRecordAddress(i) ? converted[i] : original[i]) << "address " << i;
    }
}

// The content EEPROM of a BT4 unit: text image A from page 0, the directory at page 511.
void ExpectBt4Content(const std::vector<uint8_t>& eeprom) {
    ASSERT_EQ(eeprom.size(), 512u * 128);
    std::span<const uint8_t> text = qrd::GetEepromItem(qrd::EepromItemId::TextA);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), eeprom.begin()));
    const std::string entries = "  8e2c4c  e7322b 14c396c 1bf   1 1c0 980";
    std::array<uint8_t, 128> directory{};
    std::copy(entries.begin(), entries.end(), directory.begin());
    std::copy_n("BT4", 3, directory.begin() + 112);
    EXPECT_TRUE(std::equal(directory.begin(), directory.end(), eeprom.begin() + 511 * 128));
}

TEST(EndToEnd, OlderCodeIsUpdatedAndASecondRunFindsItUpToDate) {
    qrdtest::CSimProcess sim;
    ASSERT_TRUE(sim.Running());
    InstallerRun run(sim.LinkPath());
    EXPECT_EQ(run.Press(), qrd::kStatusComplete);
    EXPECT_TRUE(run.view.ShowedInOrder(
        {qrd::kStatusSearching, "QRD 20 found", qrd::kStatusRequiresUpdate, qrd::kStatusGetting,
         qrd::kStatusConverting, qrd::kStatusEeLoader, qrd::kStatusSaving, qrd::kStatusEeprom,
         qrd::kStatusEeDone, qrd::kStatusComplete}));
    EXPECT_FALSE(run.view.unbalancedWait);
    // Every long step names what its rate counts: pages of flash and EEPROM, settings bytes.
    const auto& units = run.view.shownUnits;
    EXPECT_EQ(std::count(units.begin(), units.end(), std::nullopt), 0);
    EXPECT_NE(std::count(units.begin(), units.end(), qrd::ProgressUnit::Pages), 0);
    EXPECT_NE(std::count(units.begin(), units.end(), qrd::ProgressUnit::Bytes), 0);
    ASSERT_EQ(run.view.backups.size(), 1u);
    ASSERT_TRUE(run.view.backups[0].saved);
    const std::vector<uint8_t> original = ReadFile(run.view.backups[0].path);
    // The clock was set after the code restarted: day, then time, each acknowledged.
    const std::string trace = run.Trace();
    const size_t day = trace.rfind("> SetDeviceClock: 53 54 44");   // "STD"
    const size_t time = trace.rfind("> SetDeviceClock: 53 54 43");  // "STC"
    ASSERT_NE(day, std::string::npos);
    ASSERT_NE(time, std::string::npos);
    EXPECT_NE(trace.find("< SetDeviceClock: 0a", day), std::string::npos);
    EXPECT_NE(trace.find("< SetDeviceClock: 0a", time), std::string::npos);
    run.session.reset();

    sim.Stop();
    std::optional<qrdsim::SimMemories> unit = qrdsim::LoadMemories(sim.StateDir());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->flash, Image(qrd::FlashImageId::Main));
    ExpectBt4Content(unit->eeprom);
    ExpectSettingsCarriedOver(unit->settings, original);
    const uint64_t pageWrites = sim.ReadCounter("eeprom_page_writes");
    const uint64_t directoryWrites = sim.ReadCounter("eeprom_page_writes.511");
    const uint64_t flashWrites = sim.ReadCounter("flash_page_writes");
    const uint64_t settingsWrites = sim.ReadCounter("settings_byte_writes");

    // A second run: nothing to write but the directory page (blanked, then completed).
    ASSERT_TRUE(sim.Start());
    InstallerRun again(sim.LinkPath());
    EXPECT_EQ(again.Press(), qrd::kStatusUpToDate);
    again.session.reset();
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("eeprom_page_writes"), pageWrites + 2);
    EXPECT_EQ(sim.ReadCounter("eeprom_page_writes.511"), directoryWrites + 2);
    EXPECT_EQ(sim.ReadCounter("flash_page_writes"), flashWrites);
    EXPECT_EQ(sim.ReadCounter("settings_byte_writes"), settingsWrites);
}

struct OutsideCase {
    const char* name;
    const char* scenario;
    const char* dsp;
    qrd::FlashImageId image;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class EndToEndOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(EndToEndOutside, UnitOutsideItsApplicationGetsItsCodeAndItsSettingsAsFound) {
    qrdtest::CSimProcess sim({"--scenario", GetParam().scenario, "--dsp", GetParam().dsp});
    ASSERT_TRUE(sim.Running());
    InstallerRun run(sim.LinkPath());
    EXPECT_EQ(run.Press().rfind(qrd::kStatusSettingsUnknownPrefix, 0), 0u)
        << run.session->Sequence().Status();
    EXPECT_EQ(run.view.Count(qrd::kStatusSearching), 2);
    run.session.reset();
    sim.Stop();
    std::optional<qrdsim::SimMemories> unit = qrdsim::LoadMemories(sim.StateDir());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->flash, Image(GetParam().image));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndOutside,
                         ::testing::Values(OutsideCase{"Loader", "loader", "367-bt3",
                                                       qrd::FlashImageId::MainBt3},
                                           OutsideCase{"EepromProgrammer", "eeprog-bt4", "367-bt4",
                                                       qrd::FlashImageId::Main}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exchange number 1/part of the way through the operation shown by `during`, from a
// run of the same unit in process (the numbering does not depend on timing).
uint64_t ExchangePartWayThrough(const std::string& during, int part) {
    qrdtest::CInProcessSim sim;
    qrd::CDeviceLink link(sim.Ports(), sim.Clock());
    CSequenceRecorder view;
    qrd::CInstallSequence sequence(link, view);
    TempDir dir;
    sequence.SetBackupFolder(dir.path);
    uint64_t begin = 0, end = 0;
    std::string shown;
    view.onStatus = [&](const std::string& status) {
        if (status == shown) return;
        if (status == during && begin == 0) begin = sim.Unit().Exchanges();
        if (shown == during && end == 0) end = sim.Unit().Exchanges();
        shown = status;
    };
    sequence.OnInstallUpgradeNow();
    return begin + (end - begin) / static_cast<uint64_t>(part);
}

struct CutCase {
    const char* name;
    const char* during;       // status shown while the operation runs
    const char* firstStatus;  // how the press with the power cut ends
    int part;                 // the cut comes 1/part of the way through the operation
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class EndToEndPowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(EndToEndPowerCut, FurtherPressesRecoverWithTheSettingsNotLost) {
    const uint64_t cutAfter = ExchangePartWayThrough(GetParam().during, GetParam().part);
    ASSERT_GT(cutAfter, 0u);
    qrdtest::CSimProcess sim({"--power-cut-after", std::to_string(cutAfter)});
    ASSERT_TRUE(sim.Running());
    InstallerRun run(sim.LinkPath());
    EXPECT_EQ(run.Press(), GetParam().firstStatus);
    EXPECT_GT(run.PressUntilDone(3), 0) << run.session->Sequence().Status();
    ASSERT_FALSE(run.view.backups.empty());
    const std::vector<uint8_t> original = ReadFile(run.view.backups[0].path);
    run.session.reset();
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("power_cuts"), 1u);
    std::optional<qrdsim::SimMemories> unit = qrdsim::LoadMemories(sim.StateDir());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->flash, Image(qrd::FlashImageId::Main));
    ExpectSettingsCarriedOver(unit->settings, original);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EndToEndPowerCut,
    // The main code's session writes the pages (its first eighth or so), checks the settings,
    // then reads the pages back.
    ::testing::Values(CutCase{"SettingsWrite", qrd::kStatusSaving, qrd::kStatusSaveFailed, 2},
                      CutCase{"MainFlashPages", qrd::kStatusEeDone, "Programming Failed. Try Again",
                              12},
                      CutCase{"SettingsEndCheck", qrd::kStatusEeDone, qrd::kStatusSaveFailed, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The program's console mode ----

struct ProgramResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// dataHome: the user's data folder (empty: a fresh one for this run only).
ProgramResult RunInstaller(const std::vector<std::string>& args, const fs::path& dataHome = {}) {
    TempDir dir;
    const fs::path data = dataHome.empty() ? dir.path / "data" : dataHome;
    std::string command = "XDG_DATA_HOME='" + data.string() + "' '" + kInstaller + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + (dir.path / "out").string() + "' 2>'" + (dir.path / "err").string() + "'";
    ProgramResult result;
    int status = std::system(command.c_str());
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    result.out = text(dir.path / "out");
    result.err = text(dir.path / "err");
    return result;
}

TEST(Console, ASettingsWriteThatFailsIsFinishedByTheNextInstallerProcess) {
    // A byte the conversion changes, half way through the record, does not stick.
    const std::vector<uint8_t> record = qrdsim::MakeLaterGenerationRecord();
    const std::vector<uint8_t> converted = ConvertedRecord(record);
    int address = 1800;
    while (address < 3584 && converted[address] == record[address]) ++address;
    ASSERT_LT(address, 3584);
    qrdtest::CSimProcess sim({"--settings-bad-write", std::to_string(address) + ":7"});
    ASSERT_TRUE(sim.Running());
    TempDir data;

    ProgramResult first = RunInstaller({"--console", "--port", sim.LinkPath()}, data.path);
    EXPECT_EQ(first.exitStatus, 1) << first.out << first.err;
    EXPECT_NE(first.out.find(std::string("\n") + qrd::kStatusSaveFailed + "\n"), std::string::npos)
        << first.out;

    ProgramResult second = RunInstaller({"--console", "--port", sim.LinkPath()}, data.path);
    EXPECT_EQ(second.exitStatus, 0) << second.out << second.err;
    EXPECT_NE(second.out.find(std::string("\n") + qrd::kStatusComplete + "\n"), std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find(qrd::kStatusGetting), std::string::npos) << second.out;
    sim.Stop();
    std::optional<qrdsim::SimMemories> unit = qrdsim::LoadMemories(sim.StateDir());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->flash, Image(qrd::FlashImageId::Main));
    // The settings as the first process read them: its backup beside the journal.
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(data.path / "qrd20-installer"))
        if (entry.path().extension() == ".bin") backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    ExpectSettingsCarriedOver(unit->settings, ReadFile(backups[0]));

    // Each run left its line in the history, with the exit status it ended with.
    const std::vector<uint8_t> text = ReadFile(data.path / "qrd20-installer" / "history.jsonl");
    const qrd::PressHistory history =
        qrd::ReadPressHistory(std::string(text.begin(), text.end()), "history.jsonl");
    EXPECT_TRUE(history.warnings.empty());
    ASSERT_EQ(history.records.size(), 2u);
    const qrd::PressRecord& failed = history.records[0];
    const qrd::PressRecord& finished = history.records[1];
    for (const qrd::PressRecord& r : history.records) {
        EXPECT_EQ(r.version, qrd::kInstallerVersion);
        EXPECT_EQ(r.port, "COM1");
        EXPECT_EQ(r.device, sim.LinkPath());
        EXPECT_EQ(r.baud, 19200u);
    }
    EXPECT_EQ(failed.status, qrd::kStatusSaveFailed);
    EXPECT_EQ(failed.outcome, first.exitStatus);
    EXPECT_EQ(failed.found, (qrd::FoundUnit{"application", "QRD 20", 201, "BT4"}));
    EXPECT_EQ(failed.route, qrd::kRouteFullUpdate);
    ASSERT_EQ(failed.steps.size(), 3u);
    EXPECT_EQ(failed.steps.back().name, "write settings");
    EXPECT_EQ(failed.backups, std::vector<std::string>{backups[0].string()});
    ASSERT_EQ(failed.journals.size(), 1u);
    // The next run found the EEPROM programmer the first had left and finished that journal.
    EXPECT_EQ(finished.status, qrd::kStatusComplete);
    EXPECT_EQ(finished.outcome, second.exitStatus);
    ASSERT_TRUE(finished.found);
    EXPECT_EQ(finished.found->state, "EEPROM programmer");
    EXPECT_EQ(finished.route, qrd::kRouteEepromProgrammer);
    EXPECT_EQ(finished.journals, failed.journals);
    EXPECT_TRUE(finished.backups.empty());
    EXPECT_GT(finished.ms, 0u);
}

std::vector<fs::path> FilesWithExtension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == extension) files.push_back(it->path());
    return files;
}

// A write cut part way; then an installer with another data folder (another computer, or
// sudo) cannot tell whether the settings were converted: the code goes in, the settings stay
// as found, exit 4. Given the first computer's journal, it finishes them.
TEST(Console, HalfWrittenSettingsAreFinishedOnlyFromTheirJournal) {
    const std::vector<uint8_t> record = qrdsim::MakeLaterGenerationRecord();
    const std::vector<uint8_t> converted = ConvertedRecord(record);
    int changed = 0;
    for (int i = 0; i < qrd::kSettingsWriteEnd; ++i)
        if (qrd::IsSettingsWriteAddress(i) && converted[i] != record[i]) ++changed;
    // The EEPROM programmer's flash clears and sets the code-valid marker with four 'd' first.
    qrdtest::CSimProcess sim({"--power-cut-at", "d:" + std::to_string(4 + changed / 2)});
    ASSERT_TRUE(sim.Running());
    TempDir first, other;

    ProgramResult cut = RunInstaller({"--console", "--port", sim.LinkPath()}, first.path);
    EXPECT_EQ(cut.exitStatus, 1) << cut.out << cut.err;
    const std::vector<fs::path> journals =
        FilesWithExtension(first.path / "qrd20-installer", ".journal");
    ASSERT_EQ(journals.size(), 1u);

    ProgramResult elsewhere = RunInstaller({"--console", "--port", sim.LinkPath()}, other.path);
    EXPECT_EQ(elsewhere.exitStatus, 4) << elsewhere.out << elsewhere.err;
    EXPECT_NE(elsewhere.out.find(std::string("\n") + qrd::kStatusSettingsUnknownPrefix),
              std::string::npos)
        << elsewhere.out;
    EXPECT_NE(elsewhere.out.find("--journal FILE\n"), std::string::npos) << elsewhere.out;

    ProgramResult finished = RunInstaller(
        {"--console", "--port", sim.LinkPath(), "--journal", journals[0].string()}, other.path);
    EXPECT_EQ(finished.exitStatus, 0) << finished.out << finished.err;
    EXPECT_NE(finished.out.find(std::string("\n") + qrd::kStatusUpToDate + "\n"), std::string::npos)
        << finished.out;
    sim.Stop();
    EXPECT_EQ(sim.ReadCounter("power_cuts"), 1u);
    std::optional<qrdsim::SimMemories> unit = qrdsim::LoadMemories(sim.StateDir());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->flash, Image(qrd::FlashImageId::Main));
    const std::vector<fs::path> backups =
        FilesWithExtension(first.path / "qrd20-installer", ".bin");
    ASSERT_EQ(backups.size(), 1u);
    ExpectSettingsCarriedOver(unit->settings, ReadFile(backups[0]));
    qrd::SettingsJournal journal;
    std::string message;
    ASSERT_TRUE(qrd::LoadJournalFile(journals[0], journal, message)) << message;
    EXPECT_EQ(journal.state, qrd::JournalState::Done);
}

// Two installers on two ports with one data folder, started together: each keeps its own
// backup and journal, and each unit gets its own settings converted.
TEST(Console, TwoInstallersAtOnceKeepTheirOwnFiles) {
    qrdtest::CSimProcess simA({"--scenario", "later-gen"});
    qrdtest::CSimProcess simB({"--scenario", "old-gen"});
    ASSERT_TRUE(simA.Running() && simB.Running());
    TempDir data;
    ProgramResult a, b;
    std::thread other([&] {
        b = RunInstaller({"--console", "--port", simB.LinkPath()}, data.path);
    });
    a = RunInstaller({"--console", "--port", simA.LinkPath()}, data.path);
    other.join();
    EXPECT_EQ(a.exitStatus, 0) << a.out << a.err;
    EXPECT_EQ(b.exitStatus, 0) << b.out << b.err;
    const fs::path folder = data.path / "qrd20-installer";
    EXPECT_EQ(FilesWithExtension(folder, ".journal").size(), 2u);
    const std::vector<fs::path> backups = FilesWithExtension(folder, ".bin");
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_TRUE(FilesWithExtension(folder, ".partial").empty());
    simA.Stop();
    simB.Stop();
    std::optional<qrdsim::SimMemories> unitA = qrdsim::LoadMemories(simA.StateDir());
    std::optional<qrdsim::SimMemories> unitB = qrdsim::LoadMemories(simB.StateDir());
    ASSERT_TRUE(unitA && unitB);
    // Each backup is one unit's record as read; each unit holds its own conversion.
    std::vector<uint8_t> recordA = ReadFile(backups[0]), recordB = ReadFile(backups[1]);
    if (recordA[0x600] != qrdsim::MakeLaterGenerationRecord()[0x600]) std::swap(recordA, recordB);
    ExpectSettingsCarriedOver(unitA->settings, recordA);
    ExpectSettingsCarriedOver(unitB->settings, recordB);
}

TEST(Console, FoundAtAnotherRateShowsTheFoundMessage) {
    // A unit the update does not fit: found at 57600, then refused by the hardware check.
    qrdtest::CSimProcess sim({"--scenario", "unsupported-dsp", "--app-baud", "57600"});
    ASSERT_TRUE(sim.Running());
    ProgramResult r = RunInstaller({"--console", "--port", sim.LinkPath()});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("QRD 20 Installer 1.0.0.1"), 0u) << r.out;
    EXPECT_NE(r.out.find("\nSearching for QRD 20...\nQRD 20 found\n"), std::string::npos) << r.out;
}

TEST(Console, AnotherModelIsRefused) {
    qrdtest::CSimProcess sim({"--scenario", "other-model"});
    ASSERT_TRUE(sim.Running());
    ProgramResult r = RunInstaller({"--console", "--port", sim.LinkPath()});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\n***Warning No QRD-20 found\n"), std::string::npos) << r.out;
}

TEST(Console, AnotherModelsLoaderIsRefused) {
    qrdtest::CSimProcess sim({"--scenario", "loader", "--model", "qrd30"});
    ASSERT_TRUE(sim.Running());
    ProgramResult r = RunInstaller({"--console", "--port", sim.LinkPath()});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\n***Warning No QRD-20 found\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("requires update"), std::string::npos) << r.out;
}

TEST(Console, SilentPortEndsWithTheNotFoundWarning) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ProgramResult r = RunInstaller({"--console", "--port", name});
    close(slave);
    close(master);
    EXPECT_EQ(r.exitStatus, 3) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(qrd::kStatusNotFound) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(qrd::kNotFoundAdvice), std::string::npos) << r.err;
}

TEST(Console, SaysWhyEachPortWasPassedOver) {
    // COM1 is held by another program; COM2 is listed but its device has gone.
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string held = name;
    const std::string gone = held + ".unplugged";
    qrd::OpenError error = qrd::OpenError::None;
    const auto otherProgram = qrd::MakePortProvider({held}, false);
    const auto holder = otherProgram->Open("COM1", error);
    ASSERT_NE(holder, nullptr) << qrd::DescribeOpenError(error);
    qrdtest::CSavedEnvVar ports("QRD20_PORTS");
    ::setenv("QRD20_PORTS", (held + ":" + gone).c_str(), 1);

    ProgramResult r = RunInstaller({"--console"});
    close(slave);
    close(master);
    EXPECT_EQ(r.exitStatus, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("\n" + std::string(qrd::kStatusNotFound) + "\n"), std::string::npos)
        << r.out;
    const std::string expected =
        "qrd20-installer: COM1 (" + held +
        ") could not be opened: " + qrd::DescribeOpenError(qrd::OpenError::Busy) + "\n" +
        "qrd20-installer: COM2 (" + gone +
        ") could not be opened: " + qrd::DescribeOpenError(qrd::OpenError::NoSuchPort) + "\n" +
        "qrd20-installer: " + qrd::kNotFoundAdvice + "\n";
    EXPECT_EQ(r.err, expected);
}

TEST(Console, ADevelopmentBuildSaysWhyItRefusesARealPort) {
    if (!qrd::DevelopmentPayload()) GTEST_SKIP() << "built with the unit maker's images";
    // /dev/null stands for a real port here: it is not a pseudo-terminal.
    ProgramResult r = RunInstaller({"--console", "--port", "/dev/null"});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(qrd::kStatusDevelopmentOnly) + "\n"), std::string::npos)
        << r.out;
}

TEST(Console, BadCommandLinesSendNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--console", "--port", "/nonexistent/ttyQRD"},
          std::vector<std::string>{"--console", "--bogus"}}) {
        ProgramResult r = RunInstaller(args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    ProgramResult v = RunInstaller({"--version"});
    EXPECT_EQ(v.exitStatus, 0);
    // A build without the dialog says so on a line of its own.
    EXPECT_EQ(v.out, qrd::VersionLines(QRD_EXPECT_DIALOG != 0));
}

// Behind an adapter the update's time is told once, after the first long transfer has
// measured the line, and names the adapter's timer; the press is stopped there.
struct UpdateTimeCase {
    int adapterMs;
    uint32_t periodMs;  // as the line names it
};
void PrintTo(const UpdateTimeCase& c, std::ostream* os) { *os << c.adapterMs << "ms"; }

class EndToEndUpdateTime : public ::testing::TestWithParam<UpdateTimeCase> {};

TEST_P(EndToEndUpdateTime, IsToldOnceWithTheAdaptersPeriod) {
    const UpdateTimeCase& c = GetParam();
    qrdtest::CSimProcess sim(
        {"--scenario", "old-gen", "--realistic", "--adapter-latency", std::to_string(c.adapterMs)});
    ASSERT_TRUE(sim.Running());
    InstallerRun run(sim.LinkPath());
    run.view.onUpdateTime = [&](const std::string&) { run.session->StopPorts(); };
    run.Press();
    ASSERT_EQ(run.view.updateTimes.size(), 1u);
    const std::string& line = run.view.updateTimes[0];
    const std::string expected = qrd::DescribeDuration(qrd::EstimateUpdateSeconds(c.periodMs));
    const std::string prefix = c.periodMs <= qrd::kSlowLineMs
                                   ? "The update takes " + expected + "."
                                   : "The serial adapter holds each reply back up to " +
                                         std::to_string(c.periodMs) + " ms, so the update takes " +
                                         expected;
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The dialog's time left is recounted with the same period.
    EXPECT_EQ(run.view.measuredLatencies, std::vector<uint32_t>{c.periodMs});
    // Told during the settings read, before anything on the unit was written.
    EXPECT_TRUE(run.view.ShowedInOrder({qrd::kStatusRequiresUpdate, qrd::kStatusGetting}));
    EXPECT_EQ(run.view.Count(qrd::kStatusEeLoader), 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, EndToEndUpdateTime,
                         ::testing::Values(UpdateTimeCase{0, 0}, UpdateTimeCase{4, 4},
                                           UpdateTimeCase{8, 8}, UpdateTimeCase{16, 16}),
                         [](const auto& info) {
                             return std::to_string(info.param.adapterMs) + "ms";
                         });

}  // namespace
