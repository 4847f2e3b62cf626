// Pressing the button runs the sequence on a worker; closing the window mid-run
// asks first and never tears the link down under the worker.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "DialogTestSupport.h"
#include "testkit/FakePort.h"

namespace {

using qrdtest::DialogControls;

// Ports that open but on which nothing ever answers, timed like a real line.
class CSilentPorts : public qrd::IPortProvider {
public:
    std::unique_ptr<qrd::ISerialPort> Open(const std::string&, qrd::OpenError& error) override {
        error = qrd::OpenError::None;
        {
            std::lock_guard lock(m_mutex);
            m_openThreads.insert(std::this_thread::get_id());
        }
        ++m_opens;
        return std::make_unique<CSilentPort>(m_livePorts);
    }

    int Opens() const { return m_opens; }
    int LivePorts() const { return m_livePorts; }
    std::set<std::thread::id> OpenThreads() const {
        std::lock_guard lock(m_mutex);
        return m_openThreads;
    }

private:
    class CSilentPort : public qrdtest::CFakePortBase {
    public:
        explicit CSilentPort(std::atomic<int>& live) : CFakePortBase(kPortBaud), m_live(live) {
            ++m_live;
        }
        ~CSilentPort() override { --m_live; }
        bool Purge() override { return true; }
        bool Read(std::span<uint8_t> buffer, size_t& received) override {
            received = 0;
            if (ReadsWait())
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + buffer.size()));
            return true;
        }
        bool Write(std::span<const uint8_t> data, size_t& written) override {
            written = data.size();
            return true;
        }
        bool WaitReadable(uint32_t timeoutMs) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return false;
        }

    private:
        static constexpr uint32_t kPortBaud = 19200;
        std::atomic<int>& m_live;
    };

    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_openThreads;
    std::atomic<int> m_opens{0};
    std::atomic<int> m_livePorts{0};
};

// A dialog whose close question is answered by the test.
class CAnsweringDialog : public qrd::CInstallerDlg {
public:
    using CInstallerDlg::CInstallerDlg;
    bool answer = false;
    int questions = 0;

protected:
    bool ConfirmCloseWhileRunning() override {
        ++questions;
        return answer;
    }
};

// Presses the button and waits until the worker is searching the silent ports.
void PressAndWaitForSearch(qrd::CInstallerDlg& dlg, CSilentPorts& ports) {
    const DialogControls c(dlg);
    c.install->click();
    ASSERT_TRUE(dlg.IsSequenceRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports.Opens() > 0; }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return c.status->text() == "Searching for QRD 20..."; }, 10000));
}

TEST(InstallerDlgPress, RunsOnAWorkerAndClosingAsksThenWaitsForIt) {
    CSilentPorts ports;
    CAnsweringDialog dlg(ports);
    dlg.show();
    const DialogControls c(dlg);
    PressAndWaitForSearch(dlg, ports);

    // The sequence is not on the dialog's thread, and the dialog stays live meanwhile.
    EXPECT_EQ(ports.OpenThreads().count(std::this_thread::get_id()), 0u);
    EXPECT_FALSE(c.install->isEnabled());
    QTest::mouseClick(c.install, Qt::LeftButton);  // the disabled button takes no click
    EXPECT_TRUE(dlg.IsSequenceRunning());
    // A press that reaches the dialog all the same neither waits for the run (which would
    // search every port and rate first) nor starts another.
    const int opensBeforePress = ports.Opens();
    emit c.install->clicked();
    EXPECT_LE(ports.Opens() - opensBeforePress, 1);
    EXPECT_TRUE(dlg.IsSequenceRunning());

    // Declined: nothing changes.
    dlg.answer = false;
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.questions, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsSequenceRunning());

    // Confirmed: the window stays until the worker has ended, then closes.
    dlg.answer = true;
    dlg.close();
    EXPECT_EQ(dlg.questions, 2);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(c.status->text(), "Stopping...");
    const int opensAtStop = ports.Opens();
    QTest::keyClick(&dlg, Qt::Key_Escape);  // asked once only
    EXPECT_EQ(dlg.questions, 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000));
    EXPECT_FALSE(dlg.IsSequenceRunning());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ports.Opens(), opensAtStop);  // no port opened once stopped
}

TEST(InstallerDlgPress, DestroyingTheDialogMidRunEndsTheWorkerFirst) {
    CSilentPorts ports;
    {
        qrd::CInstallerDlg dlg(ports);
        dlg.show();
        PressAndWaitForSearch(dlg, ports);
    }
    EXPECT_EQ(ports.LivePorts(), 0);
}

}  // namespace
