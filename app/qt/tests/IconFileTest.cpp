// The Windows build's icon file is the icon the dialogs draw.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "res/AppIcon.h"

namespace {

// Qt's raster engine picks its drawing routines by the processor's features, and
// gradients and edges come out a level apart between them.
constexpr int kChannelTolerance = 2;

QList<QImage> ReadIconImages(const QString& path) {
    QImageReader reader(path, "ico");
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        images.append(reader.read().convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

int LargestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(AppIcon, WindowsIconFileIsTheDrawnIcon) {
    // Written out each run: after the drawing changes, copy it over the carried one.
    QFile fresh(QStringLiteral(QRD_BUILD_DIR "/qrd20-installer.ico"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write(qrd::WriteIconFile());
    fresh.close();

    // Readable as an icon file, with the sizes a window and a task bar ask for.
    const QList<QImage> drawn = ReadIconImages(fresh.fileName());
    QList<int> widths;
    for (const QImage& image : drawn) widths.append(image.width());
    EXPECT_EQ(widths, (QList<int>{16, 24, 32, 48, 256}));

    const QList<QImage> carried =
        ReadIconImages(QStringLiteral(QRD_SOURCE_DIR "/res/qrd20-installer.ico"));
    ASSERT_EQ(carried.size(), drawn.size()) << "res/qrd20-installer.ico holds other sizes";
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].width());
        ASSERT_EQ(carried[i].size(), drawn[i].size());
        EXPECT_LE(LargestChannelDifference(carried[i], drawn[i]), kChannelTolerance)
            << "res/qrd20-installer.ico differs from the drawn icon; the fresh one is "
            << fresh.fileName().toStdString();
    }
}

}  // namespace
