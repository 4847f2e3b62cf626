// The dialog presenter without a toolkit: widgets that record what they are told and a
// UI thread that is the test's own, applying the posted calls when the test pumps them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ThrowingPorts.h"
#include "app/DialogPresenter.h"
#include "app/FrontEndTexts.h"
#include "app/PressOutcome.h"
#include "tests/common/InProcessSim.h"

namespace {

namespace fs = std::filesystem;

// No port exists: every open fails as a missing port would.
class CNoPorts : public qrd::IPortProvider {
public:
    std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
        error = qrd::OpenError::NoSuchPort;
        return nullptr;
    }
};

// No port exists, and the first open waits until the test lets it fail.
class CHeldPorts : public CNoPorts {
public:
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& name,
                                           qrd::OpenError& error) override {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return CNoPorts::Open(name, error);
    }
    void WaitEntered() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

class CFakeWidgets : public qrd::IDialogWidgets {
public:
    void Post(std::function<void()> call) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_posted.notify_one();
    }
    // Applies posted calls, as a UI thread would, until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(m_mutex);
                if (!m_posted.wait_until(lock, end, [this] { return !m_calls.empty(); }))
                    return false;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            call();
        }
        return true;
    }
    void PumpAll() {
        PumpUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_calls.empty();
        });
    }

    void ShowProcedure(const std::string& text) override { procedure = text; }
    void ShowSerial(const std::string& text) override { serial = text; }
    bool ShowStatusLine(const std::string& text, const std::string& left) override {
        status = text;
        timeLeft = left;
        return text.size() > elideAbove;
    }
    void SetStatusTooltip(const std::string& text) override { tooltip = text; }
    void StateShown(const std::string& text) override { shown.push_back(text); }
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}
    void ShowProgress(bool show) override {
        if (!show) return;
        ++barsShown;
        // Every long operation runs under the wait cursor.
        if (!waitOn) barWithoutWait = true;
    }
    void SetWaitCursor(bool on) override {
        cursors.push_back(on);
        waitOn = on;
    }
    void EnableInstall(bool enable) override { installEnabled = enable; }
    bool ConfirmCloseWhileRunning() override {
        ++questions;
        return answer;
    }
    void CloseWindow() override { closed = true; }
    void PressStarted() override { ++pressesStarted; }
    void PressEnded(const qrd::PressResult& result) override { results.push_back(result); }

    size_t elideAbove = 1000;  // a status line this many characters wide
    std::string procedure, serial, status, timeLeft, tooltip;
    std::vector<std::string> shown;
    bool waitOn = false;
    int barsShown = 0;
    bool barWithoutWait = false;
    std::vector<bool> cursors;  // each change of the cursor, true = wait
    bool installEnabled = true;
    bool answer = false;
    int questions = 0;
    bool closed = false;
    int pressesStarted = 0;
    std::vector<qrd::PressResult> results;

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
};

class DialogPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            fs::temp_directory_path() /
            ("qrd-presenter-" +
             std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_folder);
        m_options.backupFolder = m_folder;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // Presses and applies what the press shows until it has ended.
    void PressAndWait(qrd::CDialogPresenter& presenter) {
        const size_t ended = widgets.results.size();
        presenter.PressInstall();
        ASSERT_TRUE(widgets.PumpUntil([&] { return widgets.results.size() > ended; }));
        EXPECT_FALSE(presenter.IsPressRunning());
    }

    CFakeWidgets widgets;
    qrd::InstallerOptions m_options;
    fs::path m_folder;
};

TEST_F(DialogPresenterTest, SomethingThrownMidWriteEndsThePressFailedWithTheNormalCursor) {
    qrdtest::CInProcessSim sim;  // a unit running older code: a full update
    // Past the search and the settings, inside the EEPROM programmer's flash transfer.
    qrdtest::CThrowingPorts ports(sim.Ports(), 20000);
    qrd::CDialogPresenter presenter(widgets, m_options, &ports, sim.Clock());
    presenter.Initialise();
    EXPECT_EQ(presenter.Pass(), qrd::PassMarker::NotChecked);

    PressAndWait(presenter);
    ASSERT_TRUE(ports.Thrown());
    EXPECT_EQ(widgets.status, qrd::kStatusPressFault);
    ASSERT_EQ(widgets.results.size(), 1u);
    EXPECT_EQ(widgets.results[0].status, qrd::kStatusPressFault);
    EXPECT_EQ(widgets.results[0].outcome, qrd::PressOutcome::Failed);
    // The wait cursor was up when it was thrown, and is gone.
    ASSERT_FALSE(widgets.cursors.empty());
    EXPECT_EQ(widgets.cursors, (std::vector<bool>{true, false}));
    EXPECT_FALSE(presenter.WaitCursorShown());
    EXPECT_TRUE(widgets.installEnabled);
    // The history keeps the press as the failure it was.
    ASSERT_TRUE(presenter.Session().History().LastRecord());
    EXPECT_EQ(presenter.Session().History().LastRecord()->status, qrd::kStatusPressFault);
    EXPECT_EQ(presenter.Session().History().LastRecord()->outcome, qrd::kExitFailed);

    // The next press finishes the job, each long step under the wait cursor again.
    ports.Disarm();
    widgets.barsShown = 0;
    widgets.barWithoutWait = false;
    PressAndWait(presenter);
    EXPECT_EQ(widgets.status, qrd::kStatusComplete);
    EXPECT_GT(widgets.barsShown, 0);
    EXPECT_FALSE(widgets.barWithoutWait);
    EXPECT_FALSE(widgets.waitOn);
    EXPECT_EQ(widgets.results.back().outcome, qrd::PressOutcome::Done);
    EXPECT_EQ(widgets.pressesStarted, 2);
}

TEST_F(DialogPresenterTest, EveryNoteTheConsoleShowsReachesTheTooltipAsThePressGivesIt) {
    CNoPorts none;
    qrd::CDialogPresenter presenter(widgets, m_options, &none);
    presenter.Initialise();
    const std::string backup = "The settings read from the QRD 20 were saved on this computer as " +
                               (m_folder / "qrd20-settings.bin").string();
    const std::string unsaved =
        "The settings journal could not be saved on this computer (disk full); if this run "
        "fails, the next one cannot finish the settings transfer";
    const std::string time = qrd::DescribeUpdateTime(16, qrd::LowLatencyMode::NotOffered);
    struct Case {
        const char* what;
        std::function<void()> note;
        std::string tooltip;  // after this note and every one before it
    };
    const std::vector<Case> cases = {
        {"backup", [&] { presenter.OnSettingsBackup(m_folder / "qrd20-settings.bin", true, ""); },
         backup},
        {"journal unsaved", [&] { presenter.OnSettingsJournalUnsaved("disk full"); },
         backup + "\n" + unsaved},
        {"update time", [&] { presenter.OnUpdateTime(time); },
         backup + "\n" + unsaved + "\n" + time},
        {"journal written (the console shows none)",
         [&] { presenter.OnSettingsJournalWritten(m_folder / "x.journal"); },
         backup + "\n" + unsaved + "\n" + time},
        {"a backup again replaces the first",
         [&] { presenter.OnSettingsBackup("", false, "read-only"); },
         "The settings read from the QRD 20 could not be saved on this computer: read-only\n" +
             unsaved + "\n" + time},
    };
    for (const Case& c : cases) {
        std::thread worker(c.note);  // notes come from the sequence's thread
        worker.join();
        widgets.PumpAll();
        EXPECT_EQ(widgets.tooltip, c.tooltip) << c.what;
    }
    // A status too wide for its line follows the notes in full.
    widgets.elideAbove = 10;
    std::thread worker([&] { presenter.Finish(qrd::kStatusNotFound, ""); });
    worker.join();
    widgets.PumpAll();
    EXPECT_EQ(widgets.tooltip.substr(widgets.tooltip.rfind('\n') + 1), qrd::kStatusNotFound);

    // The next press's first note replaces the last press's notes.
    widgets.elideAbove = 1000;
    PressAndWait(presenter);
    EXPECT_EQ(widgets.status, qrd::kStatusNotFound);
    std::string passedOver;
    for (const std::string& line : qrd::NotFoundNotes(presenter.Session().PassedOverPorts()))
        passedOver += (passedOver.empty() ? "" : "\n") + line;
    EXPECT_EQ(widgets.tooltip, passedOver);
}

TEST_F(DialogPresenterTest, WaitCursorNestsAndClosingWhenIdleClosesAtOnce) {
    CNoPorts none;
    qrd::CDialogPresenter presenter(widgets, m_options, &none);
    presenter.Initialise();
    std::thread cursorCalls([&] {
        presenter.WaitCursor(true);
        presenter.WaitCursor(true);
        presenter.WaitCursor(false);
    });
    cursorCalls.join();
    widgets.PumpAll();
    EXPECT_TRUE(presenter.WaitCursorShown());
    EXPECT_EQ(widgets.cursors, (std::vector<bool>{true}));
    presenter.WaitCursor(false);
    presenter.WaitCursor(false);  // one "off" too many changes nothing
    widgets.PumpAll();
    EXPECT_EQ(widgets.cursors, (std::vector<bool>{true, false}));

    // Not running: closing closes at once.
    presenter.Close();
    EXPECT_TRUE(widgets.closed);
    EXPECT_EQ(widgets.questions, 0);
}

TEST_F(DialogPresenterTest, ClosingMidRunAsksThenStopsAndClosesOnceTheWorkerHasEnded) {
    CHeldPorts ports;
    qrd::CDialogPresenter presenter(widgets, m_options, &ports);
    presenter.Initialise();
    presenter.PressInstall();
    ports.WaitEntered();
    EXPECT_FALSE(widgets.installEnabled);
    presenter.PressInstall();  // a second press while one runs starts nothing
    EXPECT_EQ(widgets.pressesStarted, 1);

    widgets.answer = false;
    presenter.Close();
    EXPECT_EQ(widgets.questions, 1);
    EXPECT_FALSE(widgets.closed);
    EXPECT_NE(widgets.status, qrd::kStoppingStatus);

    widgets.answer = true;
    presenter.Close();
    EXPECT_EQ(widgets.questions, 2);
    EXPECT_EQ(widgets.status, qrd::kStoppingStatus);
    EXPECT_FALSE(widgets.closed);  // the worker still holds the link
    EXPECT_TRUE(presenter.IsPressRunning());
    presenter.Close();  // asked once only
    EXPECT_EQ(widgets.questions, 2);

    ports.Release();
    ASSERT_TRUE(widgets.PumpUntil([&] { return widgets.closed; }));
    EXPECT_FALSE(presenter.IsPressRunning());
    // What the press showed after the question never replaced "Stopping...".
    EXPECT_EQ(widgets.status, qrd::kStoppingStatus);
}

}  // namespace
