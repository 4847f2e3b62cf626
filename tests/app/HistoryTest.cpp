// The history of presses: the JSON it is written in, its lines read back (damaged and
// unfinished ones skipped), and the record a press through the session leaves behind,
// against the in-process simulated unit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app/InstallerSession.h"
#include "app/JsonValue.h"
#include "app/PressHistory.h"
#include "app/PressOutcome.h"
#include "app/PressRecorder.h"
#include "flash/FlashPayload.h"
#include "tests/app/SequenceRecorder.h"
#include "tests/common/InProcessSim.h"
#include "tests/common/SavedEnvVar.h"

namespace {

namespace fs = std::filesystem;
using qrd::CJsonValue;

// ---- JSON ----

struct JsonCase {
    const char* name;
    std::string text;
    const char* error;  // empty: the text parses
};
// PrintTo makes gtest show the case by its name, not as a dump of the struct's bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class JsonCases : public ::testing::TestWithParam<JsonCase> {};

// An error case must fail, and its message must hold both the expected fragment and a position
// ("column"). A good case must write back as one line that parses to an equal value.
TEST_P(JsonCases, ParseStrictlyAndWriteBackWhatWasRead) {
    CJsonValue value;
    std::string error;
    const bool parsed = qrd::ParseJson(GetParam().text, value, error);
    // A case expects failure exactly when its error text is non-empty, because its first character
    // is then not the terminating zero.
    if (*GetParam().error) {
        EXPECT_FALSE(parsed);
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
        EXPECT_NE(error.find("column"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(parsed) << error;
    // Written on one line and read again, it is the same value.
    const std::string written = qrd::WriteJson(value);
    // Each history record is one line of a file, so the writer must never break a value across
    // lines.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    CJsonValue again;
    ASSERT_TRUE(qrd::ParseJson(written, again, error)) << written << ": " << error;
    // Values are compared, not text: the written form may differ from the input in spacing and
    // escapes such as \/.
    EXPECT_EQ(again, value);
}

// Nested(3), for example, gives "[[[]]]", three arrays each inside the last.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each case is named by its name member. DeepestNesting and NestedTooDeep bracket kJsonMaxDepth
// exactly. LeadingZero "01" reads the value 0 and then rejects the rest, so it fails as text after
// the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonCases,
    ::testing::Values(JsonCase{"EveryKind",
                               R"( {"a":[1,-2.5e3,true,false,null,{}],"b":"x\"\\\/\b\f\n\r\t"} )",
                               ""},
                      JsonCase{"Unicode", "\"\\u00e9\\ud83d\\ude00 \xc3\xa9\xf0\x9f\x98\x80\"", ""},
                      JsonCase{"DeepestNesting", Nested(qrd::kJsonMaxDepth), ""},
                      JsonCase{"NestedTooDeep", Nested(qrd::kJsonMaxDepth + 1), "nested too deep"},
                      JsonCase{"TrailingComma", R"({"a":1,})", "member name expected"},
                      JsonCase{"MemberNamedTwice", R"({"a":1,"a":2})", "member named twice"},
                      JsonCase{"LoneHighSurrogate", R"("\ud800x")", "lone high surrogate"},
                      JsonCase{"LoneLowSurrogate", R"("\udc00")", "lone low surrogate"},
                      JsonCase{"NotUtf8", "\"\xff\"", "not UTF-8"},
                      JsonCase{"OverlongUtf8", "\"\xc0\xaf\"", "not UTF-8"},
                      JsonCase{"EncodedSurrogate", "\"\xed\xa0\x80\"", "not UTF-8"},
                      JsonCase{"CutUtf8", "\"\xe2\x82\"", "not UTF-8"},
                      JsonCase{"StringNotClosed", R"({"a":"b)", "string not closed"},
                      JsonCase{"ControlCharacter", "\"a\tb\"", "control character"},
                      JsonCase{"LeadingZero", "01", "text after the value"},
                      JsonCase{"BarePoint", "1.", "digit missing after the point"},
                      JsonCase{"BadWord", "tru", "unknown word"},
                      JsonCase{"NoColon", R"({"a" 1})", "':' expected"},
                      JsonCase{"Empty", "", "value missing"},
                      JsonCase{"TwoValues", "{} {}", "text after the value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters are escaped, 0x7f passes unescaped, and a byte that is not UTF-8 is written
// as a replacement while the valid sequence after it is kept. AsInteger gives a value only for
// plain whole-number text that fits 64 bits.
TEST(Json, WritesControlsEscapedAndBytesThatAreNotUtf8AsReplacements) {
    CJsonValue object = CJsonValue::Object();
    // The length 6 takes exactly the six characters of the first literal, before the bytes that
    // are not UTF-8 are appended.
    object.Set("s", CJsonValue::String(std::string("a\"\\\n\x01\x7f", 6) + "\xff\xc3\xa9"));
    object.Set("n", CJsonValue::Integer(-42));
    EXPECT_EQ(qrd::WriteJson(object),
              "{\"s\":\"a\\\"\\\\\\n\\u0001\x7f\xef\xbf\xbd\xc3\xa9\",\"n\":-42}");
    CJsonValue parsed;
    std::string error;
    // 9223372036854775808 is 2^63, one more than the largest signed 64-bit value.
    ASSERT_TRUE(qrd::ParseJson("[12, 1.5, 1e2, 9223372036854775808]", parsed, error)) << error;
    EXPECT_EQ(parsed.Items()[0].AsInteger(), 12);
    EXPECT_FALSE(parsed.Items()[1].AsInteger());
    // 1e2 is whole in value but written with an exponent, and it still gives no integer.
    EXPECT_FALSE(parsed.Items()[2].AsInteger());
    EXPECT_FALSE(parsed.Items()[3].AsInteger());  // beyond 64 bits
}

// ---- Records and the file's lines ----

qrd::PressRecord FullRecord() {
    // Every member is set to a non-default value, so the round trip below covers each one.
    qrd::PressRecord r;
    r.time = "2024-05-01T14:03:22+02:00";
    r.version = "1.0.0.1";
    r.port = "COM2";
    r.device = "/dev/ttyUSB0";
    r.baud = 19200;
    r.found = qrd::FoundUnit{"application", "QRD 20", 201, "BT4"};
    r.route = qrd::kRouteFullUpdate;
    // Each step is its name, whether it only checked, and its duration in milliseconds.
    r.steps = {{"read settings", false, 2804}, {"EEPROM", true, 43125}};
    r.ms = 91280;
    r.status = "QRD 20 code update complete.";
    r.outcome = 0;
    r.backups = {"/home/u/.local/share/qrd20-installer/qrd20-settings-20240501-140330.bin"};
    r.journals = {"/home/u/.local/share/qrd20-installer/qrd20-settings-20240501-140330.journal"};
    return r;
}

TEST(PressRecord, OneLineReadsBackAsTheSameRecord) {
    qrd::PressRecord nothingFound;
    nothingFound.time = "2024-05-01T14:03:22-05:00";
    nothingFound.version = "1.0.0.1";
    nothingFound.route = qrd::kRouteNone;
    // The quote and the tab force the writer to escape them inside the one-line record.
    nothingFound.status = "***Warning \"odd\"\tstatus";
    nothingFound.outcome = 3;
    // Both the full record and the mostly empty one must format to a single line that parses back
    // equal.
    for (const qrd::PressRecord& record : {FullRecord(), nothingFound}) {
        const std::string line = qrd::FormatPressRecord(record);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        qrd::PressRecord back;
        std::string reason;
        ASSERT_TRUE(qrd::ParsePressRecord(line, back, reason)) << reason << "\n" << line;
        EXPECT_EQ(back, record) << line;
    }
    // What is not known is null, so that a reader tells it from an empty text.
    EXPECT_EQ(qrd::FormatPressRecord(nothingFound),
              R"({"time":"2024-05-01T14:03:22-05:00","version":"1.0.0.1","port":null,)"
              R"("device":null,"baud":null,"found":null,"route":"none","steps":[],"ms":0,)"
              R"("status":"***Warning \"odd\"\tstatus","outcome":3,"backups":[],"journals":[]})");
}

TEST(PressHistoryFile, DamagedLinesAreSkippedByNumberAndAnUnfinishedLastLineSilently) {
    const std::string good = qrd::FormatPressRecord(FullRecord());
    std::string newer = good;
    // Index 1 is just after the opening brace, so the unknown member comes first. The reader must
    // pass over it.
    newer.insert(1, R"("added later":{"x":[1]},)");  // members a later version adds
    const std::string text =
        good + "\n" +                             // 1
        good.substr(0, good.size() / 2) + "\n" +  // 2: cut
        R"({"time":"t","version":"v","status":"s"})"
        "\n" +     // 3
        "   \n" +  // 4: blank
        newer +
        "\r\n" +  // 5
        R"({"time":"t","version":"v","status":"s","outcome":1,"baud":"fast"})"
        "\n" +
        R"({"time":"t","version":"v","status":"s","outcome":1,"steps":[{"step":"x"}]})"
        "\n" +
        R"(["not an object"])"
        "\n" +               // 8
        good.substr(0, 40);  // being written
    // The name given here prefixes every warning, followed by the line number, as in "h.jsonl:2:".
    const qrd::PressHistory history = qrd::ReadPressHistory(text, "h.jsonl");
    ASSERT_EQ(history.records.size(), 2u);
    EXPECT_EQ(history.records[0], FullRecord());
    EXPECT_EQ(history.records[1], FullRecord());
    // The raw text of each accepted line is kept, and the newer line is kept without its \r.
    EXPECT_EQ(history.lines, (std::vector<std::string>{good, newer}));
    ASSERT_EQ(history.warnings.size(), 5u);
    // rfind with position 0 tests that the text starts with this prefix. The parser's own reason
    // inside the parentheses is not pinned down.
    EXPECT_EQ(history.warnings[0].rfind("h.jsonl:2: damaged line skipped (", 0), 0u)
        << history.warnings[0];
    EXPECT_EQ(history.warnings[1], "h.jsonl:3: damaged line skipped (no outcome)");
    EXPECT_EQ(history.warnings[2], "h.jsonl:6: damaged line skipped (baud not a whole number)");
    EXPECT_EQ(history.warnings[3], "h.jsonl:7: damaged line skipped (no step ms)");
    EXPECT_EQ(history.warnings[4], "h.jsonl:8: damaged line skipped (not an object)");
}

// ---- What the recorder makes of a press ----

struct RouteCase {
    int state;
    int model;
    bool updateShown;
    bool checkRun;
    const char* route;
};

// For a QRD 20 in its application, a shown update gives a full update even when the check also
// ran. A check alone gives up to date, and neither gives the plain check route. Any other model
// gives no route, whatever its state.
TEST(PressRoute, FollowsWhereTheUnitWasFoundAndWhatTheSequenceDecided) {
    const RouteCase cases[] = {
        {qrd::kStateApplication, qrd::kModelQrd20, true, false, qrd::kRouteFullUpdate},
        // the up-to-date check found flash that does not verify: updated after all
        {qrd::kStateApplication, qrd::kModelQrd20, true, true, qrd::kRouteFullUpdate},
        {qrd::kStateApplication, qrd::kModelQrd20, false, true, qrd::kRouteUpToDate},
        {qrd::kStateApplication, qrd::kModelQrd20, false, false, qrd::kRouteCheck},
        {qrd::kStateLoader, qrd::kModelUnknown, false, false, qrd::kRouteLoader},
        {qrd::kStateEepromProgrammer, qrd::kModelQrd20, true, false, qrd::kRouteEepromProgrammer},
        {qrd::kStateDebugMonitor, qrd::kModelQrd20, true, false, qrd::kRouteDebugMonitor},
        {qrd::kStateApplication, qrd::kModelQrd30, false, false, qrd::kRouteNone},
        {qrd::kStateLoader, qrd::kModelOrvellineD1, false, false, qrd::kRouteNone},
        {qrd::kStateUnknown, qrd::kModelUnknown, false, false, qrd::kRouteNone},
    };
    for (const RouteCase& c : cases) {
        // STREQ compares the route texts, not their pointers.
        EXPECT_STREQ(qrd::ChooseRoute(c.state, c.model, c.updateShown, c.checkRun), c.route)
            << "state " << c.state << " model " << c.model;
    }
}

TEST(PressTime, LocalTimeCarriesItsOffsetFromUniversalTime) {
    // The saved TZ is put back at the end, so later tests see their own zone.
    qrdtest::CSavedEnvVar tz("TZ");
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    const std::pair<const char*, const char*> zones[] = {
        {"QRD-02:30", "+02:30"}, {"QRD+05", "-05:00"}, {"UTC0", "+00:00"}, {"QRD-14", "+14:00"}};
    for (const auto& [zone, offset] : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        const std::string now = qrd::LocalTimeNow();
        EXPECT_TRUE(std::regex_match(now, shape)) << now;
        // The last six characters are the offset, in the form ±hh:mm.
        EXPECT_EQ(now.substr(now.size() - 6), offset) << zone;
    }
    // tzset is called again after the restore so that the restored zone takes effect.
    tz.Restore();
    ::tzset();
}

std::vector<uint8_t> MainImage() {
    qrd::FlashImage image = qrd::GetFlashImage(qrd::FlashImageId::Main);
    return {image.begin(), image.end()};
}

// Presses through the session, as both dialogs and the console make them.
class PressHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process ID and test name so that processes running side by side
        // never share it. Whatever an earlier run left there is removed.
        m_folder = fs::path(::testing::TempDir()) /
                   ("qrd-history-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // The simulator's own ports are used unless the test passes others. m_view serves as both view
    // and notes, and the backup folder is also where the history file goes, which ReadBack reads.
    void Start(const qrdsim::SimOptions& options, qrd::IPortProvider* ports = nullptr) {
        m_sim = std::make_unique<qrdtest::CInProcessSim>(options);
        qrd::InstallerOptions installer;
        installer.backupFolder = m_folder.string();
        m_session = std::make_unique<qrd::CInstallerSession>(
            ports ? *ports : m_sim->Ports(), m_sim->Clock(), installer, m_view, &m_view);
    }
    // One press is made, and the history must report no error. The result is a reference into the
    // session, so tests keep a copy before pressing again.
    const qrd::PressRecord& Press() {
        m_session->Sequence().OnInstallUpgradeNow();
        EXPECT_TRUE(m_session->History().HistoryError().empty())
            << m_session->History().HistoryError();
        return *m_session->History().LastRecord();
    }
    qrd::PressHistory ReadBack() {
        // Binary mode keeps line endings exactly as written.
        std::ifstream in(m_folder / qrd::kHistoryFileName, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_FALSE(text.empty());
        // The check that the text ends in a newline shows the last record was written as a
        // complete line.
        EXPECT_EQ(text.back(), '\n');
        return qrd::ReadPressHistory(text, "history.jsonl");
    }

    fs::path m_folder;
    qrdtest::CSequenceRecorder m_view;
    std::unique_ptr<qrdtest::CInProcessSim> m_sim;
    std::unique_ptr<qrd::CInstallerSession> m_session;
};

// Check-only steps get " (check)" appended, so a name and its flag compare as one string.
std::vector<std::string> StepNames(const qrd::PressRecord& record) {
    std::vector<std::string> names;
    for (const qrd::PressStep& step : record.steps)
        names.push_back(step.name + (step.checkOnly ? " (check)" : ""));
    return names;
}

TEST_F(PressHistoryTest, AFullUpdateThenAnUpToDateCheckLeaveALineEach) {
    Start({});
    const qrd::PressRecord first = Press();
    EXPECT_EQ(first.status, qrd::kStatusComplete);
    EXPECT_EQ(first.outcome, qrd::kExitDone);
    EXPECT_EQ(first.version, qrd::kInstallerVersion);
    EXPECT_EQ(first.port, "COM1");
    EXPECT_EQ(first.baud, 19200u);
    EXPECT_EQ(first.found, (qrd::FoundUnit{"application", "QRD 20", 201, "BT4"}));
    EXPECT_EQ(first.route, qrd::kRouteFullUpdate);
    EXPECT_EQ(StepNames(first),
              (std::vector<std::string>{"read settings", "EE loader", "write settings", "EEPROM",
                                        "flash", "check settings"}));
    // Every step must have taken time, and together the steps take less than the whole press.
    uint64_t stepsMs = 0;
    for (const qrd::PressStep& step : first.steps) {
        EXPECT_GT(step.ms, 0u) << step.name;
        stepsMs += step.ms;
    }
    EXPECT_LT(stepsMs, first.ms);  // the search and the short steps come on top
    // The files written are those the front end was told of, and exist.
    ASSERT_EQ(m_view.backups.size(), 1u);
    // The record lists the same backup path the view was told of.
    EXPECT_EQ(first.backups, std::vector<std::string>{m_view.backups[0].path.string()});
    ASSERT_EQ(first.journals.size(), 1u);
    EXPECT_EQ(fs::path(first.journals[0]).extension(), ".journal");
    EXPECT_TRUE(fs::exists(first.journals[0]));
    // The front end saw the press as it would without the history.
    EXPECT_EQ(m_view.finishes, std::vector<std::string>{qrd::kStatusComplete});
    // Six long steps were announced, one for each step name in the record.
    EXPECT_EQ(m_view.longSteps.size(), 6u);
    EXPECT_FALSE(m_view.unbalancedWait);

    // The unit now holds the current code, so this press only checks it and writes no backup or
    // journal.
    const qrd::PressRecord second = Press();
    EXPECT_EQ(second.status, qrd::kStatusUpToDate);
    EXPECT_EQ(second.route, qrd::kRouteUpToDate);
    EXPECT_EQ(StepNames(second),
              (std::vector<std::string>{"EEPROM (check)", "verify flash (check)"}));
    EXPECT_TRUE(second.backups.empty());
    EXPECT_TRUE(second.journals.empty());

    // Both presses are read back from the file as equal records, with no warnings.
    const qrd::PressHistory history = ReadBack();
    EXPECT_TRUE(history.warnings.empty());
    ASSERT_EQ(history.records.size(), 2u);
    EXPECT_EQ(history.records[0], first);
    EXPECT_EQ(history.records[1], second);
}

struct StartCase {
    const char* name;
    qrdsim::Scenario scenario;
    std::optional<qrdsim::Model> model;
    const char* route;
    const char* state;
    const char* modelName;
    const char* finalStatus;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class PressStarts : public PressHistoryTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PressStarts, TheRouteAndTheUnitAreThoseTheSearchFound) {
    qrdsim::SimOptions options;
    options.scenario = GetParam().scenario;
    options.model = GetParam().model;
    Start(options);
    const qrd::PressRecord record = Press();
    EXPECT_EQ(record.status, GetParam().finalStatus);
    // The outcome is derived from the final status by ExitStatusFor.
    EXPECT_EQ(record.outcome, qrd::ExitStatusFor(GetParam().finalStatus));
    EXPECT_EQ(record.route, GetParam().route);
    ASSERT_TRUE(record.found);
    EXPECT_EQ(record.found->state, GetParam().state);
    EXPECT_EQ(record.found->model, GetParam().modelName);
    EXPECT_EQ(record.port, "COM1");
    const qrd::PressHistory history = ReadBack();
    ASSERT_EQ(history.records.size(), 1u);
    EXPECT_EQ(history.records[0], record);
}

// A unit found outside its application with no journal here: its settings left as found.
const std::string kLeftAsFound = std::string(qrd::kStatusSettingsUnknownPrefix) +
                                 qrd::kReasonNoJournal + qrd::kStatusSettingsUnknownHow;

// A unit found in its loader or its EEPROM programmer with no journal keeps its settings as found.
// A QRD 30, whether in its application or its loader, gets no route and the wrong-model status.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressStarts,
    ::testing::Values(StartCase{"Loader",
                                qrdsim::Scenario::Loader,
                                {},
                                qrd::kRouteLoader,
                                "loader",
                                "QRD 20",
                                kLeftAsFound.c_str()},
                      StartCase{"EepromProgrammer",
                                qrdsim::Scenario::EepromProgBt4,
                                {},
                                qrd::kRouteEepromProgrammer,
                                "EEPROM programmer",
                                "QRD 20",
                                kLeftAsFound.c_str()},
                      // The search itself takes the unit out of its debug monitor.
                      StartCase{"DebugMonitor",
                                qrdsim::Scenario::Debug,
                                {},
                                qrd::kRouteFullUpdate,
                                "application",
                                "QRD 20",
                                qrd::kStatusComplete},
                      StartCase{"OtherModel",
                                qrdsim::Scenario::OtherModel,
                                {},
                                qrd::kRouteNone,
                                "application",
                                "QRD 30",
                                qrd::kStatusWrongModel},
                      StartCase{"OtherModelsLoader", qrdsim::Scenario::Loader, qrdsim::Model::Qrd30,
                                qrd::kRouteNone, "loader", "QRD 30", qrd::kStatusWrongModel}),
    [](const auto& info) { return std::string(info.param.name); });

// No port opens.
class CNoPorts : public qrd::IPortProvider {
public:
    // Every open fails with NoSuchPort and no port is returned, so the search finds no unit.
    std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
};

// No port ever opened, so the port stays empty, the baud stays 0, there are no steps, and one line
// is still written.
TEST_F(PressHistoryTest, NoUnitFoundIsRecordedWithTheConsolesNotFoundStatus) {
    CNoPorts ports;
    Start({}, &ports);
    const qrd::PressRecord record = Press();
    EXPECT_EQ(record.status, qrd::kStatusNotFound);
    EXPECT_EQ(record.outcome, qrd::kExitNotFound);
    EXPECT_FALSE(record.found);
    EXPECT_EQ(record.route, qrd::kRouteNone);
    EXPECT_TRUE(record.port.empty());
    EXPECT_EQ(record.baud, 0u);
    EXPECT_TRUE(record.steps.empty());
    EXPECT_EQ(ReadBack().records.size(), 1u);
}

TEST_F(PressHistoryTest, AFailedStepIsRecordedWithItsDurationUpToTheFailure) {
    qrdsim::SimOptions options;
    // The failing step is the last one in the record, and its time runs up to the failure.
    options.faults.eepromStuckPages = {{3, 1000}};  // a content page that never takes a write
    Start(options);
    const qrd::PressRecord record = Press();
    EXPECT_EQ(record.status, qrd::kStatusEepromFailed);
    EXPECT_EQ(record.outcome, qrd::kExitFailed);
    ASSERT_FALSE(record.steps.empty());
    EXPECT_EQ(record.steps.back().name, "EEPROM");
    EXPECT_GT(record.steps.back().ms, 0u);
    EXPECT_EQ(record.found->board, "BT4");
}

// A folder holds the history file's name, so writing fails. The press still ends up to date, the
// view sees the same finish, the error names the file, and the record is still held in memory.
TEST_F(PressHistoryTest, AHistoryThatCannotBeWrittenLeavesThePressAsItWas) {
    qrdsim::SimOptions options;
    options.scenario = qrdsim::Scenario::Current;
    options.flashImage = MainImage();
    Start(options);
    // The history's name is taken by a folder.
    fs::create_directories(m_folder / qrd::kHistoryFileName);
    m_session->Sequence().OnInstallUpgradeNow();
    EXPECT_EQ(m_session->Sequence().Status(), qrd::kStatusUpToDate);
    EXPECT_EQ(m_view.finishes, std::vector<std::string>{qrd::kStatusUpToDate});
    const std::string& error = m_session->History().HistoryError();
    EXPECT_NE(error.find(qrd::kHistoryFileName), std::string::npos) << error;
    ASSERT_TRUE(m_session->History().LastRecord());
    EXPECT_EQ(m_session->History().LastRecord()->route, qrd::kRouteUpToDate);
}

}  // namespace
