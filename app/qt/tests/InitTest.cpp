// The dialog as the user first sees it: controls, texts, procedure font, About item.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

#include "DialogTestSupport.h"
#include "app/qt/DialogUnits.h"
#include "eeprom/EepromContent.h"
#include "flash/FlashPayload.h"

namespace {

using qrdtest::CNoPorts;
using qrdtest::DialogControls;

// This is the exact procedure label text, line breaks included; any change to the template's
// wording must be made here too.
const char* const kProcedure =
    "Procedure:\n\n"
    "1. Ensure that your QRD 20 Setup configuration is saved.\n"
    "2. Turn the power switch at the rear of QRD 20 off, or disconnect the power cord.\n"
    "3. Connect computer to the QRD 20 via the 9-pin RS-232 port.\n"
    "4. Reconnect power to the QRD 20 / turn rear switch on.\n"
    "5. Click on 'Install Upgrade Now' (if QRD 20 is on, it will turn itself off).\n"
    "6. Wait until update is complete.\n"
    "7. If installation fails, click on 'Install Upgrade Now' again.\n"
    "8. Time and day settings are automatically set to your computer's settings.\n";

// A dialog whose string 101 is replaced.
class CDialogWithAboutText : public qrd::CInstallerDlg {
public:
    // Overriding the string lookup lets each case decide whether the About item should exist,
    // without touching the resources.
    CDialogWithAboutText(qrd::IPortProvider& ports, QString about)
        : CInstallerDlg(ports), m_about(std::move(about)) {}

protected:
    // Every other id falls through, so only the About text differs from the real dialog.
    QString LoadString(int id) const override {
        return id == 101 ? m_about : CInstallerDlg::LoadString(id);
    }

private:
    QString m_about;
};

TEST(InstallerDlgInit, ShowsProcedureBoldWithEmptyStatusAndHiddenSerialField) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    const DialogControls c(dlg);

    // No press has happened yet, so no hardware check is recorded.
    EXPECT_EQ(dlg.Pass(), qrd::PassMarker::NotChecked);
    EXPECT_EQ(c.status->text(), "");
    EXPECT_EQ(c.serialEdit->text(), "");
    EXPECT_FALSE(c.serialEdit->isVisible());
    EXPECT_FALSE(c.serialEdit->isEnabled());
    EXPECT_EQ(c.serialLabel->text(), "Serial Number");
    EXPECT_FALSE(c.serialLabel->isVisible());
    EXPECT_FALSE(c.serialLabel->isEnabled());
    // The bar is drawn, empty, until the first long operation drives it.
    EXPECT_TRUE(c.progress->isVisible());
    EXPECT_EQ(c.progress->value(), c.progress->minimum());
    EXPECT_TRUE(c.install->isVisible());
    EXPECT_TRUE(c.install->isEnabled());
    EXPECT_EQ(c.install->text(), "Install Upgrade Now");

    EXPECT_EQ(c.procedure->text(), kProcedure);
    EXPECT_GE(c.procedure->font().weight(), 700);
    // The weight above is the one requested; QFontInfo checks that the font actually matched is
    // bold, which a missing bold face would break.
    EXPECT_TRUE(QFontInfo(c.procedure->font()).bold());
    EXPECT_FALSE(QFontInfo(c.status->font()).bold());

    const bool standIn = QRD_EXPECT_FLASH_STAND_IN || QRD_EXPECT_EEPROM_STAND_IN;
    EXPECT_EQ(dlg.windowTitle(),
              standIn ? "QRD 20 Installer v2.21 - development payload" : "QRD 20 Installer v2.21");
    EXPECT_FALSE(dlg.windowIcon().isNull());

    // Laid out in dialog units of the 8-point template font.
    QFont font = QApplication::font();
    // The template font is 8 points of the application's font family.
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    EXPECT_EQ(dlg.font().pointSize(), 8);
    // Each value is expected as horizontal units times the average character width divided by 4,
    // and vertical units times the height divided by 8, rounded.
    EXPECT_EQ(
        c.install->geometry(),
        QRect(qRound(128 * metrics.averageCharWidth() / 4.0), qRound(136 * metrics.height() / 8.0),
              qRound(100 * metrics.averageCharWidth() / 4.0), qRound(14 * metrics.height() / 8.0)));
}

// The button's template rectangle (128, 136, 100 x 14 dialog units) in pixels, in a font
// whose metrics are known: DejaVu Sans 8 pt has a 6 x 13 pixel character cell offscreen.
TEST(InstallerDlgInit, ButtonSitsAtItsTemplatePixelsInAKnownFont) {
    const QFont applicationFont = QApplication::font();
    // The application font is changed only while the dialog is built, so the dialog takes DejaVu
    // Sans, and it is restored at once so later tests keep the default.
    QApplication::setFont(QFont("DejaVu Sans"));
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    QApplication::setFont(applicationFont);
    dlg.show();
    const DialogControls c(dlg);
    // Without the family, a fallback font would change the metrics and the pixel numbers below.
    ASSERT_EQ(QFontInfo(dlg.font()).family(), "DejaVu Sans") << "install fonts-dejavu-core";
    const QFontMetrics metrics(dlg.font());
    ASSERT_EQ(metrics.averageCharWidth(), 6);
    ASSERT_EQ(metrics.height(), 13);
    // 128 * 6 / 4, 136 * 13 / 8, 100 * 6 / 4, 14 * 13 / 8 = 22.75 rounded.
    EXPECT_EQ(c.install->geometry(), QRect(192, 221, 150, 23));
}

TEST(InstallerDlgInit, AboutItemFollowsString101) {
    struct Case {
        QString text;
        bool itemExpected;
    };
    // An empty string means no action is added at all, not an action with blank text.
    for (const Case& tc : {Case{"&About QRD 20 Installer...", true}, Case{"", false}}) {
        SCOPED_TRACE(tc.text.toStdString());
        CNoPorts ports;
        CDialogWithAboutText dlg(ports, tc.text);
        dlg.show();
        QAction* about = dlg.AboutAction();
        ASSERT_EQ(about != nullptr, tc.itemExpected);
        // The About item must be the dialog's only action.
        EXPECT_EQ(dlg.actions().size(), tc.itemExpected ? 1 : 0);
        if (!about) continue;
        EXPECT_EQ(about->text(), tc.text);
        EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));
        // Once an action exists, the context-menu policy lets a right-click show it.
        EXPECT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    }
}

TEST(InstallerDlgInit, AboutItemOpensTheAboutBoxModally) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    ASSERT_NE(dlg.AboutAction(), nullptr);
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    QString title;
    QStringList texts;
    bool okIsDefault = false;
    // Looks for the box while it is open, reads it and closes it with its OK button.
    QTimer closer;
    // A timer is needed because the modal box runs its own event loop and the key click does not
    // return until the box closes; the timer ticks inside that loop.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        // The timer is stopped before the box is read, so it is read and closed only once.
        closer.stop();
        title = box->windowTitle();
        for (const QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                okIsDefault = button->isDefault();
                button->click();
            }
        }
    });
    closer.start(10);
    QTest::keyClick(&dlg, Qt::Key_F1);  // returns when the box has been closed
    closer.stop();

    EXPECT_EQ(title, "About QRD 20 Installer");
    EXPECT_TRUE(texts.contains("QRD 20 Installer Version 2.21"));
    EXPECT_TRUE(okIsDefault);
    EXPECT_TRUE(dlg.isVisible());
}

TEST(InstallerDlgInit, EscapeClosesTheIdleDialog) {
    CNoPorts ports;
    qrd::CInstallerDlg dlg(ports);
    dlg.show();
    // When no sequence is running, Escape rejects the dialog without asking first.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(DialogUnits, ScaleByAverageCharWidthAndHeightRounded) {
    const qrd::CDialogUnits units(6, 13);
    struct Case {
        int du;
        int x;
        int y;
    };
    // With a 6 x 13 cell, 4 units give 4 * 6 / 4 = 6 across and 4 * 13 / 8 = 6.5, rounded to 7,
    // down.
    for (const Case& tc : {Case{0, 0, 0}, Case{4, 6, 7}, Case{14, 21, 23}, Case{136, 204, 221},
                           Case{323, 485, 525}, Case{372, 558, 605}}) {
        EXPECT_EQ(units.ToPixelsX(tc.du), tc.x) << tc.du;
        EXPECT_EQ(units.ToPixelsY(tc.du), tc.y) << tc.du;
    }
}

TEST(DialogUnits, BoldWeightOrsSevenHundredIn) {
    struct Case {
        int weight;
        int bold;
    };
    // The expected values are a bitwise OR with 700, not a maximum: 400 | 700 = 956, and 300 also
    // gives 956. 1000 is expected to stay 1000 even though 1000 | 700 would be 1020.
    for (const Case& tc :
         {Case{400, 956}, Case{0, 700}, Case{700, 700}, Case{300, 956}, Case{1000, 1000}}) {
        EXPECT_EQ(qrd::BoldWeight(tc.weight), tc.bold) << tc.weight;
    }
}

}  // namespace
