// The Windows build's icon file is the icon the dialogs draw.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include "res/AppIcon.h"

namespace {

TEST(AppIcon, WindowsIconFileIsTheDrawnIcon) {
    const QByteArray drawn = qrd::WriteIconFile();
    // Written out each run: after the drawing changes, copy it over the carried one.
    QFile fresh(QStringLiteral(QRD_BUILD_DIR "/qrd20-installer.ico"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write(drawn);
    fresh.close();

    QFile carried(QStringLiteral(QRD_SOURCE_DIR "/res/qrd20-installer.ico"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_TRUE(carried.readAll() == drawn)
        << "res/qrd20-installer.ico differs from the drawn icon; the fresh one is "
        << fresh.fileName().toStdString();

    // Readable as an icon file, with the sizes a window and a task bar ask for.
    QImageReader reader(fresh.fileName(), "ico");
    QList<int> widths;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        widths.append(reader.read().width());
    }
    EXPECT_EQ(widths, (QList<int>{16, 24, 32, 48, 256}));
}

}  // namespace
