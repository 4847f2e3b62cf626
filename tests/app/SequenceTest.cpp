// The install sequence's routes against the in-process simulated unit (virtual time).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/InstallSequence.h"
#include "app/RecordingPortProvider.h"
#include "app/SettingsJournalFolder.h"
#include "flash/FlashPayload.h"
#include "settings/ConvertSettings.h"
#include "settings/SettingsModel.h"
#include "sim/SampleRecords.h"
#include "tests/app/SequenceRecorder.h"
#include "tests/common/InProcessSim.h"

namespace {

using qrdtest::CSequenceRecorder;

const std::string kFound = "QRD 20 found";

std::vector<uint8_t> MainImage(qrd::FlashImageId id = qrd::FlashImageId::Main) {
    qrd::FlashImage image = qrd::GetFlashImage(id);
    return {image.begin(), image.end()};
}

bool IsRecordAddress(int i) { return (i >= 16 && i < 64) || (i >= 96 && i < 3584); }

// The record the unit should hold after its settings were carried over.
std::vector<uint8_t> Converted(const std::vector<uint8_t>& original) {
    qrd::CSettingsModel model;
    std::array<uint8_t, qrd::kSettingsRecordBytes> in{}, out{};
    std::copy(original.begin(), original.end(), in.begin());
    qrd::ConvertSettings(model, in, out);
    std::vector<uint8_t> result = original;
    for (int i = 0; i < qrd::kSettingsRecordBytes; ++i)
        if (IsRecordAddress(i)) result[i] = out[i];
    result[0] = result[1] = 'v';
    return result;
}

std::string UnknownSettingsStatus(const char* reason) {
    return std::string(qrd::kStatusSettingsUnknownPrefix) + reason + qrd::kStatusSettingsUnknownHow;
}

class SequenceTest : public ::testing::Test {
protected:
    void Start(qrdsim::SimOptions options) {
        m_sim = std::make_unique<qrdtest::CInProcessSim>(options);
        m_link = std::make_unique<qrd::CDeviceLink>(m_sim->Ports(), m_sim->Clock());
        m_sequence = std::make_unique<qrd::CInstallSequence>(*m_link, m_view);
        m_sequence->SetNotes(&m_view);
        // Test processes run side by side and may share addresses: name the folder by
        // process and test.
        m_backups = std::filesystem::path(::testing::TempDir()) /
                    ("qrd-seq-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_backups);
        m_sequence->SetBackupFolder(m_backups);
        m_originalSettings = Unit().Memories().settings;
    }
    void TearDown() override {
        if (!m_backups.empty()) std::filesystem::remove_all(m_backups);
    }
    // Presses until the unit is updated or up to date; the number of presses taken.
    int PressUntilDone(int maxPresses) {
        for (int press = 1; press <= maxPresses; ++press) {
            m_sequence->OnInstallUpgradeNow();
            const std::string& s = m_sequence->Status();
            if (s == qrd::kStatusComplete || s == qrd::kStatusUpToDate) return press;
        }
        return 0;
    }
    qrdsim::CSimUnit& Unit() { return m_sim->Unit(); }
    size_t UnfinishedJournals() {
        std::vector<std::string> refusals;
        return qrd::ListUnfinishedJournals(m_backups, refusals).size();
    }
    std::vector<std::filesystem::path> JournalFiles() {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_backups))
            if (entry.path().extension() == ".journal") files.push_back(entry.path());
        return files;
    }
    // A new installer process: its own link and sequence, the same unit and data folder.
    struct Process {
        CSequenceRecorder view;
        std::unique_ptr<qrd::CDeviceLink> link;
        std::unique_ptr<qrd::CInstallSequence> sequence;
    };
    std::unique_ptr<Process> NewProcess() {
        auto process = std::make_unique<Process>();
        process->link = std::make_unique<qrd::CDeviceLink>(m_sim->Ports(), m_sim->Clock());
        process->sequence = std::make_unique<qrd::CInstallSequence>(*process->link, process->view);
        process->sequence->SetNotes(&process->view);
        process->sequence->SetBackupFolder(m_backups);
        return process;
    }
    // The first address of the record that the conversion changes from `from` on.
    int FirstChangedAddressFrom(int from) {
        const std::vector<uint8_t> converted = Converted(m_originalSettings);
        for (int i = from; i < qrd::kSettingsBytes; ++i)
            if (IsRecordAddress(i) && converted[i] != m_originalSettings[i]) return i;
        return -1;
    }
    // Every record byte of the unit as `expected` has it.
    void ExpectRecord(const std::vector<uint8_t>& expected) {
        const std::vector<uint8_t>& now = Unit().Memories().settings;
        for (int i = 0; i < qrd::kSettingsBytes; ++i) {
            if (IsRecordAddress(i)) {
                ASSERT_EQ(now[i], expected[i]) << "address " << i;
            }
        }
    }
    // Starts with a byte that never sticks half way through the record: the press ends
    // with the save failure, the unit half written.
    void StartWithAFailingWrite() {
        Start({});
        const int address = FirstChangedAddressFrom(1800);
        ASSERT_GT(address, 0);
        qrdsim::SimOptions options;
        options.faults.settingsBadWrites = {{static_cast<uint32_t>(address), 7}};  // this run only
        Start(options);
        m_sequence->OnInstallUpgradeNow();
        ASSERT_EQ(m_sequence->Status(), qrd::kStatusSaveFailed);
        ASSERT_NE(Unit().Memories().settings, m_originalSettings);
    }
    // One press whose unit loses power at the given bar position of the step showing
    // `during`; true when the cut happened.
    bool PressWithPowerCut(const std::string& during, int afterPositions) {
        std::string shown;
        int positions = 0;
        bool cut = false;
        m_view.onStatus = [&](const std::string& status) { shown = status; };
        m_view.onPos = [&](int) {
            if (!cut && shown == during && ++positions == afterPositions) {
                cut = true;
                Unit().CutPower();
            }
        };
        m_sequence->OnInstallUpgradeNow();
        m_view.onStatus = nullptr;
        m_view.onPos = nullptr;
        return cut;
    }
    // 'R' exchanges of a full update of a BT4 unit: each programmed image read back once.
    static uint64_t FlashReadsOfOneUpdate() {
        return static_cast<uint64_t>(
            qrd::ProgrammedWords(qrd::GetFlashImage(qrd::FlashImageId::EeprogBt4)) +
            qrd::ProgrammedWords(qrd::GetFlashImage(qrd::FlashImageId::Main)));
    }
    bool FlashHoldsMainImage(qrd::FlashImageId id = qrd::FlashImageId::Main) {
        return Unit().Memories().flash == MainImage(id);
    }
    void ExpectWaitCursorBalanced() {
        EXPECT_FALSE(m_view.unbalancedWait);
        EXPECT_FALSE(m_view.waitOn);
        EXPECT_FALSE(m_view.progressWithoutWait);
    }

    CSequenceRecorder m_view;
    std::unique_ptr<qrdtest::CInProcessSim> m_sim;
    std::unique_ptr<qrd::CDeviceLink> m_link;
    std::unique_ptr<qrd::CInstallSequence> m_sequence;
    std::filesystem::path m_backups;
    std::vector<uint8_t> m_originalSettings;
};

TEST_F(SequenceTest, OlderCodeIsUpdatedWithItsSettingsCarriedOver) {
    Start({});
    m_sequence->OnInstallUpgradeNow();

    EXPECT_EQ(m_sequence->Status(), qrd::kStatusComplete);
    ASSERT_EQ(m_view.finishes.size(), 1u);
    EXPECT_TRUE(m_view.ShowedInOrder(
        {qrd::kStatusSearching, kFound, qrd::kStatusRequiresUpdate, qrd::kStatusGetting,
         "QRD 20 Settings Retrieval OK.", qrd::kStatusConverting, qrd::kStatusEeLoader,
         qrd::kStatusSaving, "QRD 20 Settings Programmed OK.", qrd::kStatusEeprom,
         qrd::kStatusEeDone, std::string(qrd::kStatusSettingsChecked) + "0",
         qrd::kStatusComplete}));
    EXPECT_EQ(m_view.Count(qrd::kStatusSearching), 1);
    // The main code is read once, by the read-back before its marker.
    EXPECT_EQ(m_view.Count(qrd::kStatusVerifying), 0);
    EXPECT_EQ(Unit().Counter("flash_word_reads"), FlashReadsOfOneUpdate());
    EXPECT_EQ(m_sequence->Pass(), qrd::PassMarker::HardwareChecked);
    ExpectWaitCursorBalanced();
    EXPECT_GE(m_view.progressShows, 5);  // two flash runs, read, write, EEPROM
    // Each long step is announced, so that a dialog can tell the time left.
    using Step = qrd::UpdateStep;
    const std::vector<std::pair<Step, bool>> steps = {
        {Step::ReadSettings, false},  {Step::ProgramEeLoader, false}, {Step::WriteSettings, false},
        {Step::ProgramEeprom, false}, {Step::ProgramFlash, false},    {Step::CheckSettings, false}};
    EXPECT_EQ(m_view.longSteps, steps);

    EXPECT_TRUE(FlashHoldsMainImage());
    EXPECT_EQ(Unit().State(), qrdsim::RunState::Application);
    EXPECT_EQ(Unit().Memories().settings, Converted(m_originalSettings));
    EXPECT_EQ(UnfinishedJournals(), 0u);
    EXPECT_NE(Unit().ClockDay(), 0);

    // The settings as read are kept on the PC.
    ASSERT_EQ(m_view.backups.size(), 1u);
    ASSERT_TRUE(m_view.backups[0].saved) << m_view.backups[0].error;
    std::ifstream backup(m_view.backups[0].path, std::ios::binary);
    std::vector<uint8_t> saved{std::istreambuf_iterator<char>(backup), {}};
    EXPECT_EQ(saved, m_originalSettings);
}

TEST_F(SequenceTest, OlderCodeGetsItsRecordConvertedEvenWhenItLooksNew) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::LaterGenCurrent;  // every block in its newest version
    Start(options);
    ASSERT_NE(Converted(m_originalSettings), m_originalSettings);  // the conversion normalises
    m_sequence->OnInstallUpgradeNow();

    EXPECT_EQ(m_sequence->Status(), qrd::kStatusComplete);
    EXPECT_EQ(m_view.Count(qrd::kStatusSettingsAlreadyNew), 0);
    EXPECT_EQ(m_view.Count(qrd::kStatusConverting), 1);
    ExpectRecord(Converted(m_originalSettings));
    EXPECT_EQ(UnfinishedJournals(), 0u);
}

TEST_F(SequenceTest, SettingsOfTheCarriedCodeWhoseFlashFailsToVerifyAreKept) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage = MainImage();
    // Two different bytes swapped: the checksum the code reports still matches, the words do not.
    size_t at = 0x400;
    while (options.flashImage[at] == options.flashImage[at + 3]) ++at;
    std::swap(options.flashImage[at], options.flashImage[at + 3]);
    Start(options);
    m_sequence->OnInstallUpgradeNow();

    EXPECT_EQ(m_sequence->Status(), qrd::kStatusComplete);
    EXPECT_TRUE(m_view.ShowedInOrder({qrd::kStatusVerifying, qrd::kStatusRequiresUpdate,
                                      qrd::kStatusGetting, qrd::kStatusSettingsAlreadyNew}));
    EXPECT_EQ(m_view.Count(qrd::kStatusConverting), 0);
    ExpectRecord(m_originalSettings);
    EXPECT_TRUE(JournalFiles().empty());
    EXPECT_TRUE(FlashHoldsMainImage());
}

TEST_F(SequenceTest, CurrentCodeIsCheckedAndLeftWithItsSettings) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage = MainImage();
    Start(options);
    m_sequence->OnInstallUpgradeNow();

    EXPECT_EQ(m_sequence->Status(), qrd::kStatusUpToDate);
    EXPECT_TRUE(m_view.ShowedInOrder({qrd::kStatusSearching, kFound, qrd::kStatusEeprom,
                                      qrd::kStatusVerifying, qrd::kStatusUpToDate}));
    EXPECT_EQ(m_view.Count(qrd::kStatusRequiresUpdate), 0);
    const std::vector<std::pair<qrd::UpdateStep, bool>> steps = {
        {qrd::UpdateStep::ProgramEeprom, true}, {qrd::UpdateStep::VerifyFlash, true}};
    EXPECT_EQ(m_view.longSteps, steps);
    EXPECT_TRUE(m_view.backups.empty());
    EXPECT_EQ(Unit().Memories().settings, m_originalSettings);
    ExpectWaitCursorBalanced();
}

// A unit outside its application names no DSP board until its EEPROM programmer
// runs, so the first pass picks the BT3 images; a BT3 unit then ends up to date.
struct StartCase {
    const char* name;
    qrdsim::Scenario scenario;
    qrdsim::Dsp dsp;
    qrd::FlashImageId mainImage;
    bool eeLoaderFlashed;          // the EEPROM programmer had to be put into the flash
    const char* loaderIdent = "";  // the loader's name; empty: by model
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class SequenceStartCases : public SequenceTest, public ::testing::WithParamInterface<StartCase> {};

// With no journal here, nothing tells whether its settings were converted: the code goes
// in, the settings stay as found, and the status says how to finish them.
TEST_P(SequenceStartCases, UnitOutsideItsApplicationGetsItsCodeAndItsSettingsAsFound) {
    qrdsim::SimOptions options;
    options.scenario = GetParam().scenario;
    options.dsp = GetParam().dsp;
    options.loaderIdent = GetParam().loaderIdent;
    Start(options);
    m_sequence->OnInstallUpgradeNow();

    EXPECT_EQ(m_sequence->Status(), UnknownSettingsStatus(qrd::kReasonNoJournal));
    EXPECT_EQ(m_view.Count(qrd::kStatusSearching), 2);
    EXPECT_EQ(m_view.Count(qrd::kStatusEeLoader), GetParam().eeLoaderFlashed ? 1 : 0);
    EXPECT_EQ(m_view.Count(qrd::kStatusGetting), 0);
    EXPECT_EQ(m_view.Count(qrd::kStatusVerifying), 0);  // the code was read back as written
    ExpectRecord(m_originalSettings);
    EXPECT_TRUE(FlashHoldsMainImage(GetParam().mainImage));
    EXPECT_EQ(Unit().State(), qrdsim::RunState::Application);
    ExpectWaitCursorBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceStartCases,
    ::testing::Values(StartCase{"Loader", qrdsim::Scenario::Loader, qrdsim::Dsp::Bt3_367,
                                qrd::FlashImageId::MainBt3, true},
                      StartCase{"LoaderNamingNoModel", qrdsim::Scenario::Loader,
                                qrdsim::Dsp::Bt3_367, qrd::FlashImageId::MainBt3, true, "QRD ISP"},
                      StartCase{"EepromProgrammer", qrdsim::Scenario::EepromProgBt4,
                                qrdsim::Dsp::Bt4_367, qrd::FlashImageId::Main, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    qrdsim::Scenario scenario;
    const char* finalStatus;  // empty: left to the failing operation
    std::optional<qrdsim::Model> model = {};
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SequenceRefusals : public SequenceTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SequenceRefusals, NothingIsWrittenToAUnitTheUpdateDoesNotFit) {
    qrdsim::SimOptions options;
    options.scenario = GetParam().scenario;
    options.model = GetParam().model;
    Start(options);
    const qrdsim::SimMemories before = Unit().Memories();
    m_sequence->OnInstallUpgradeNow();

    if (*GetParam().finalStatus) {
        EXPECT_EQ(m_sequence->Status(), GetParam().finalStatus);
    }
    EXPECT_NE(m_sequence->Status(), qrd::kStatusComplete);
    EXPECT_EQ(m_view.Count(qrd::kStatusRequiresUpdate), 0);
    EXPECT_EQ(Unit().Memories().flash, before.flash);
    EXPECT_EQ(Unit().Memories().settings, before.settings);
    EXPECT_EQ(Unit().Memories().eeprom, before.eeprom);
    ExpectWaitCursorBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceRefusals,
    ::testing::Values(RefusedCase{"OtherModel", qrdsim::Scenario::OtherModel,
                                  qrd::kStatusWrongModel},
                      RefusedCase{"OtherModelsLoader", qrdsim::Scenario::Loader,
                                  qrd::kStatusWrongModel, qrdsim::Model::Qrd30},
                      RefusedCase{"OrvellineLoader", qrdsim::Scenario::Loader,
                                  qrd::kStatusWrongModel, qrdsim::Model::D1},
                      RefusedCase{"UnsupportedDsp", qrdsim::Scenario::UnsupportedDsp, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, SilentPortGivesTheNotFoundWarningAfterTwoSearches) {
    qrdsim::SimOptions options;
    options.faults.kind = qrdsim::FaultKind::Silence;
    options.faults.count = 0;
    Start(options);
    const uint32_t startMs = m_sim->Clock().NowMs();
    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusNotFound);
    // Two searches, each 8 rates x 3 probes of 500 ms on the one port.
    EXPECT_GE(m_sim->Clock().NowMs() - startMs, 2u * 8 * 3 * 500);
    EXPECT_LT(m_sim->Clock().NowMs() - startMs, 2u * 8 * 3 * 500 + 5000);
}

TEST_F(SequenceTest, RefusedRealPortsAreExplainedInADevelopmentBuild) {
    struct RefusingPorts : qrd::IPortProvider {
        std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
            error = qrd::OpenError::NotPseudoTerminal;
            return nullptr;
        }
    };
    Start({});
    qrd::CRecordingPortProvider ports(std::make_unique<RefusingPorts>());
    qrd::CDeviceLink link(ports, m_sim->Clock());
    qrd::CInstallSequence sequence(link, m_view);
    sequence.SetPortRefusals(&ports);
    sequence.OnInstallUpgradeNow();
    EXPECT_EQ(sequence.Status(), qrd::kStatusDevelopmentOnly);
}

TEST_F(SequenceTest, CodeThatNeverStartsEndsThePressAfterThreePasses) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Loader;
    Start(options);
    int searches = 0;
    std::string previous;
    m_view.onStatus = [&](const std::string& status) {
        const bool passStart = status == qrd::kStatusSearching && previous != status;
        previous = status;
        if (!passStart || ++searches == 1) return;
        // The new code fails to start: the unit comes back in its loader.
        Unit().MutableMemories().settings[0] = 0;
        Unit().CutPower();
    };
    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusCodeDidNotStart);
    EXPECT_EQ(searches, 3);
    ExpectWaitCursorBalanced();
}

struct CutCase {
    const char* name;
    const char* during;        // the status shown while the operation runs
    int afterPositions;        // progress updates before the power fails
    bool unfinishedAfterCut;   // a journal waits for the next press
    int settingsReads;         // "Getting QRD Settings..." over all presses
    const char* cutPressEnds;  // the status the cut press ends with; empty: the operation's own
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SequencePowerCuts : public SequenceTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(SequencePowerCuts, FurtherPressesRecoverWithTheSettingsCarriedOver) {
    const CutCase& c = GetParam();
    Start({});
    ASSERT_TRUE(PressWithPowerCut(c.during, c.afterPositions))
        << "no power cut during " << c.during;
    EXPECT_NE(m_sequence->Status(), qrd::kStatusComplete);
    if (*c.cutPressEnds) {
        EXPECT_EQ(m_sequence->Status(), c.cutPressEnds);
    }
    EXPECT_EQ(UnfinishedJournals(), c.unfinishedAfterCut ? 1u : 0u);

    EXPECT_GT(PressUntilDone(3), 0) << m_sequence->Status();
    EXPECT_TRUE(FlashHoldsMainImage());
    EXPECT_EQ(Unit().State(), qrdsim::RunState::Application);
    const std::vector<uint8_t> expected = Converted(m_originalSettings);
    const std::vector<uint8_t>& now = Unit().Memories().settings;
    for (int i = 0; i < qrd::kSettingsBytes; ++i) {
        if (IsRecordAddress(i)) {
            ASSERT_EQ(now[i], expected[i]) << "address " << i;
        }
    }
    EXPECT_EQ(UnfinishedJournals(), 0u);
    // Half-written settings are never read back; a read that broke off is repeated.
    EXPECT_EQ(m_view.Count(qrd::kStatusGetting), c.settingsReads);
    ExpectWaitCursorBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequencePowerCuts,
    ::testing::Values(
        CutCase{"EeLoaderFlash", qrd::kStatusEeLoader, 20, true, 1, ""},
        CutCase{"SettingsRead", qrd::kStatusGetting, 100, false, 2, qrd::kStatusGetFailed},
        CutCase{"SettingsWrite", qrd::kStatusSaving, 600, true, 1, qrd::kStatusSaveFailed},
        CutCase{"Eeprom", qrd::kStatusEeprom, 3, true, 1, qrd::kStatusEepromFailed},
        // The loader names no board, so the next press puts BT3 code on this BT4 unit; its
        // second pass finds the code not current and runs a full update, without reading the
        // settings the first pass finished again.
        CutCase{"MainFlash", qrd::kStatusEeDone, 100, true, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, CurrentCodeWhoseEepromFailsEndsThePressAndIsCheckedAgainNextTime) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage = MainImage();
    Start(options);
    bool cut = false;
    std::string shown;
    m_view.onStatus = [&](const std::string& status) { shown = status; };
    m_view.onPos = [&](int) {
        if (!cut && shown == qrd::kStatusEeprom) {
            cut = true;
            Unit().CutPower();
        }
    };
    m_sequence->OnInstallUpgradeNow();
    ASSERT_TRUE(cut);
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusEepromFailed);
    EXPECT_EQ(m_view.Count(qrd::kStatusVerifying), 0);
    EXPECT_EQ(m_view.Count(qrd::kStatusRequiresUpdate), 0);
    ExpectWaitCursorBalanced();

    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusUpToDate);
    EXPECT_EQ(Unit().Memories().settings, m_originalSettings);
    EXPECT_TRUE(m_view.backups.empty());
}

TEST_F(SequenceTest, SettingsThatCannotBeKeptOnDiskStopThePressBeforeTheUnitChanges) {
    Start({});
    const std::vector<uint8_t> flashBefore = Unit().Memories().flash;
    // A folder that cannot be created: its parent is a file.
    std::filesystem::create_directories(m_backups);
    std::ofstream(m_backups / "file") << "x";
    m_sequence->SetBackupFolder(m_backups / "file" / "sub");
    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status().rfind(qrd::kStatusJournalUnsaved, 0), 0u)
        << m_sequence->Status();
    ASSERT_EQ(m_view.backups.size(), 1u);
    EXPECT_FALSE(m_view.backups[0].saved);
    EXPECT_FALSE(m_view.backups[0].error.empty());
    EXPECT_EQ(Unit().Memories().flash, flashBefore);
    EXPECT_EQ(Unit().Memories().settings, m_originalSettings);
    ExpectWaitCursorBalanced();
}

TEST_F(SequenceTest, AWriteThatFailedHalfWayIsFinishedByANewProcess) {
    StartWithAFailingWrite();
    EXPECT_EQ(UnfinishedJournals(), 1u);

    auto second = NewProcess();
    second->sequence->OnInstallUpgradeNow();
    EXPECT_EQ(second->sequence->Status(), qrd::kStatusComplete);
    EXPECT_EQ(second->view.Count(qrd::kStatusGetting), 0);  // half-new settings are not read
    EXPECT_TRUE(second->view.ShowedInOrder(
        {qrd::kStatusRequiresUpdate, qrd::kStatusSaving, qrd::kStatusEeprom, qrd::kStatusEeDone,
         std::string(qrd::kStatusSettingsChecked) + "0", qrd::kStatusComplete}));
    ExpectRecord(Converted(m_originalSettings));
    EXPECT_TRUE(FlashHoldsMainImage());
    EXPECT_EQ(UnfinishedJournals(), 0u);
}

// The matching read takes every byte twice alike: one weak reply in the part already
// written does not make the unit another one's.
TEST_F(SequenceTest, OneGarbledReplyInTheMatchingReadStillFinishesTheJournal) {
    StartWithAFailingWrite();
    // A byte already written whose weak read (its lowest bit flipped) is neither its old
    // nor its new value.
    const std::vector<uint8_t>& now = Unit().Memories().settings;
    int written = FirstChangedAddressFrom(16);
    while (written > 0 && (now[written] ^ 1) == m_originalSettings[written])
        written = FirstChangedAddressFrom(written + 1);
    ASSERT_GT(written, 0);
    ASSERT_NE(now[written], m_originalSettings[written]);
    Unit().MutableFaults().settingsBadReads = {{static_cast<uint32_t>(written), 1}};

    auto second = NewProcess();
    second->sequence->OnInstallUpgradeNow();
    EXPECT_EQ(second->sequence->Status(), qrd::kStatusComplete);
    EXPECT_EQ(Unit().Counter("faults"), 1u + 7u);  // the weak read, and the earlier bad writes
    ExpectRecord(Converted(m_originalSettings));
    EXPECT_EQ(UnfinishedJournals(), 0u);
}

// The fuses keep the settings memory preserved until the main code is read back: a stray
// erase in its page stream costs the code, which the next press writes again, and never
// the settings written before it.
TEST_F(SequenceTest, AStrayEraseWhileTheMainCodeIsWrittenLeavesTheSettings) {
    qrdsim::SimOptions options;
    options.loaderVersion = "30";  // an ATmega128, whose erase clears the settings unless preserved
    options.faults.strayErasePages = {{200, 1}};  // a main-code page only
    Start(options);
    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(Unit().Counter("chip_erases"), 3u);
    EXPECT_EQ(Unit().Counter("settings_erases"), 0u);
    EXPECT_NE(m_sequence->Status(), qrd::kStatusComplete);
    EXPECT_EQ(Unit().Memories().fuseHigh, 0xD1);  // left preserving by the failed press

    EXPECT_GT(PressUntilDone(2), 0) << m_sequence->Status();
    ExpectRecord(Converted(m_originalSettings));
    EXPECT_TRUE(FlashHoldsMainImage());
    EXPECT_EQ(UnfinishedJournals(), 0u);
    // The final fuse value once the main code read back: the settings no longer preserved.
    EXPECT_EQ(Unit().Memories().fuseHigh, 0xD9);
}

struct NewProcessCase {
    const char* name;
    const char* during;  // the status shown while the power fails
    int afterPositions;  // progress updates before it fails
};
void PrintTo(const NewProcessCase& c, std::ostream* os) { *os << c.name; }

class SequenceNewProcessAfterPowerCut : public SequenceTest,
                                        public ::testing::WithParamInterface<NewProcessCase> {};

TEST_P(SequenceNewProcessAfterPowerCut, EndsWithTheConvertedSettings) {
    const NewProcessCase& c = GetParam();
    Start({});
    ASSERT_TRUE(PressWithPowerCut(c.during, c.afterPositions))
        << "no power cut during " << c.during;
    ASSERT_NE(m_sequence->Status(), qrd::kStatusComplete);

    auto second = NewProcess();
    bool done = false;
    for (int press = 0; press < 3 && !done; ++press) {
        second->sequence->OnInstallUpgradeNow();
        done = second->sequence->Status() == qrd::kStatusComplete ||
               second->sequence->Status() == qrd::kStatusUpToDate;
    }
    EXPECT_TRUE(done) << second->sequence->Status();
    ExpectRecord(Converted(m_originalSettings));
    EXPECT_TRUE(FlashHoldsMainImage());
    EXPECT_EQ(UnfinishedJournals(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceNewProcessAfterPowerCut,
    ::testing::Values(NewProcessCase{"SettingsRead", qrd::kStatusGetting, 100},
                      NewProcessCase{"EeLoaderFlash", qrd::kStatusEeLoader, 20},
                      NewProcessCase{"SettingsWrite", qrd::kStatusSaving, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, AnotherUnitGetsNothingFromAnUnfinishedJournal) {
    StartWithAFailingWrite();
    const std::vector<std::filesystem::path> journals = JournalFiles();
    ASSERT_EQ(journals.size(), 1u);
    // Another unit on the cable: its identification block differs.
    std::vector<uint8_t>& settings = Unit().MutableMemories().settings;
    settings[70] ^= 0x5A;
    const std::vector<uint8_t> swapped = settings;

    auto second = NewProcess();
    second->sequence->OnInstallUpgradeNow();
    EXPECT_EQ(
        second->view.Count("Unfinished settings of another unit are kept in " +
                           journals[0].string() + "; nothing from them was written to this unit"),
        1);
    ExpectRecord(swapped);
    EXPECT_EQ(UnfinishedJournals(), 1u);
    EXPECT_TRUE(FlashHoldsMainImage());  // the route goes on as for any unit in that state
    EXPECT_EQ(second->sequence->Status().rfind(qrd::kStatusSettingsUnknownPrefix, 0), 0u)
        << second->sequence->Status();
}

struct DamagedJournalCase {
    const char* name;
    void (*damage)(const std::filesystem::path&);
};
void PrintTo(const DamagedJournalCase& c, std::ostream* os) { *os << c.name; }

class SequenceDamagedJournal : public SequenceTest,
                               public ::testing::WithParamInterface<DamagedJournalCase> {};

TEST_P(SequenceDamagedJournal, IsRefusedByNameAndNothingFromItIsWritten) {
    StartWithAFailingWrite();
    const std::vector<std::filesystem::path> journals = JournalFiles();
    ASSERT_EQ(journals.size(), 1u);
    GetParam().damage(journals[0]);
    const std::vector<uint8_t> halfWritten = Unit().Memories().settings;

    auto second = NewProcess();
    second->sequence->OnInstallUpgradeNow();
    bool named = false;
    for (const std::string& status : second->view.statuses)
        named = named || (status.find(journals[0].string()) != std::string::npos &&
                          status.find("refused") != std::string::npos);
    EXPECT_TRUE(named);
    ExpectRecord(halfWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceDamagedJournal,
    ::testing::Values(DamagedJournalCase{"Torn",
                                         [](const std::filesystem::path& path) {
                                             std::filesystem::resize_file(path, 5000);
                                         }},
                      DamagedJournalCase{"Edited",
                                         [](const std::filesystem::path& path) {
                                             std::fstream file(path, std::ios::binary |
                                                                         std::ios::in |
                                                                         std::ios::out);
                                             file.seekp(5000);
                                             file.put('\x55');
                                         }}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit up to date while a journal here is unfinished: its settings are read and matched;
// a settings memory that reads as no record then is not called done.
struct UpToDateCase {
    const char* name;
    bool blank;               // the settings memory erased after the journal was written
    const char* finalStatus;  // nullptr: the settings left as found, memory blank
};
void PrintTo(const UpToDateCase& c, std::ostream* os) { *os << c.name; }

class SequenceUpToDateWithJournal : public SequenceTest,
                                    public ::testing::WithParamInterface<UpToDateCase> {};

TEST_P(SequenceUpToDateWithJournal, ConsultsTheJournal) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage = MainImage();
    Start(options);
    // The journal of an earlier press that wrote the settings and then failed.
    qrd::SettingsJournal j;
    j.state = qrd::JournalState::Written;
    j.dspBoard = qrd::kDspBoardBt4;
    std::vector<uint8_t> old = m_originalSettings;
    for (int i = 200; i < 260; ++i) old[i] ^= 0x21;
    std::copy(old.begin(), old.end(), j.oldRecord.begin());
    std::copy(m_originalSettings.begin(), m_originalSettings.end(), j.newRecord.begin());
    std::filesystem::path path;
    std::string error;
    ASSERT_EQ(qrd::CreateJournalFile(m_backups, j, path, error), 1) << error;
    if (GetParam().blank)
        std::fill(Unit().MutableMemories().settings.begin() + 2,
                  Unit().MutableMemories().settings.end(), 0xFF);

    m_sequence->OnInstallUpgradeNow();
    if (GetParam().finalStatus) {
        EXPECT_EQ(m_sequence->Status(), GetParam().finalStatus);
        EXPECT_EQ(UnfinishedJournals(), 0u);
    } else {
        EXPECT_EQ(m_sequence->Status(), UnknownSettingsStatus(qrd::kReasonBlank));
        EXPECT_EQ(UnfinishedJournals(), 1u);
        EXPECT_EQ(Unit().Counter("settings_byte_writes"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceUpToDateWithJournal,
                         ::testing::Values(UpToDateCase{"Matching", false, qrd::kStatusUpToDate},
                                           UpToDateCase{"Erased", true, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, TheNewestJournalThatFitsTheUnitWins) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::EepromProgBt4;
    Start(options);
    auto journal = [&](int64_t readTimeMs, const std::vector<uint8_t>& old,
                       const std::vector<uint8_t>& converted) {
        qrd::SettingsJournal j;
        j.readTimeMs = readTimeMs;
        j.dspBoard = qrd::kDspBoardBt4;
        std::copy(old.begin(), old.end(), j.oldRecord.begin());
        std::copy(converted.begin(), converted.end(), j.newRecord.begin());
        std::filesystem::path path;
        std::string error;
        EXPECT_EQ(qrd::CreateJournalFile(m_backups, j, path, error), 1) << error;
        return path;
    };
    std::vector<uint8_t> olderConversion = m_originalSettings;
    for (int i = 100; i < 200; ++i) olderConversion[i] ^= 0x0F;
    const std::vector<uint8_t> newerConversion = Converted(m_originalSettings);
    std::vector<uint8_t> otherUnit = m_originalSettings;
    otherUnit[70] ^= 0x01;
    const auto older = journal(1000, m_originalSettings, olderConversion);
    const auto newer = journal(2000, m_originalSettings, newerConversion);
    const auto foreign = journal(3000, otherUnit, Converted(otherUnit));

    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusComplete);
    ExpectRecord(newerConversion);
    qrd::SettingsJournal j;
    std::string message;
    ASSERT_TRUE(qrd::LoadJournalFile(newer, j, message)) << message;
    EXPECT_EQ(j.state, qrd::JournalState::Done);
    ASSERT_TRUE(qrd::LoadJournalFile(older, j, message)) << message;
    EXPECT_EQ(j.state, qrd::JournalState::Read);
    // Only when no journal fits is another unit's journal named.
    EXPECT_EQ(m_view.Count("Unfinished settings of another unit are kept in " + foreign.string() +
                           "; nothing from them was written to this unit"),
              0);
    EXPECT_EQ(UnfinishedJournals(), 2u);
}

}  // namespace

namespace {

// The time of every long step is told with the period the first long transfer measured,
// the one the update's time was told with: not with the last replies before the step,
// the loader's exit and entry and the unit's own work (8.5 ms a settings byte, 4.5 ms a
// flash page, 5 ms an EEPROM write), which at no adapter read as an 8 or 16 ms one.
class SequenceTimeTold : public SequenceTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SequenceTimeTold, EveryStepTakesTheMeasuredPeriod) {
    qrdsim::SimOptions options;
    options.realistic = true;
    options.adapterLatencyMs = GetParam();
    Start(options);
    m_sequence->OnInstallUpgradeNow();
    EXPECT_EQ(m_sequence->Status(), qrd::kStatusComplete);
    ASSERT_EQ(m_view.measuredLatencies.size(), 1u);
    const uint32_t period = m_view.measuredLatencies[0];
    EXPECT_EQ(period, GetParam());
    ASSERT_EQ(m_view.longStepPeriods.size(), m_view.longSteps.size());
    ASSERT_GE(m_view.longSteps.size(), 6u);
    // The settings read starts before anything was measured; it measures the line.
    EXPECT_EQ(m_view.longStepPeriods[0], std::nullopt);
    for (size_t i = 1; i < m_view.longStepPeriods.size(); ++i)
        EXPECT_EQ(m_view.longStepPeriods[i], std::optional<uint32_t>(period)) << "step " << i;
    // The reply waits follow the line too: the unit's work left no sample behind.
    EXPECT_LE(m_link->ReplyLatency().EstimateMs(), std::max<uint32_t>(2 * GetParam(), 2));
}

INSTANTIATE_TEST_SUITE_P(Adapters, SequenceTimeTold, ::testing::Values(0u, 16u),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
