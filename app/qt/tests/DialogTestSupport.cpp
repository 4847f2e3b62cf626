/*
 * Provides test helpers: an ordered-subsequence check over recorded status lines, and a widget
 * screenshot saved in the build folder.
 */
#include "DialogTestSupport.h"

#include <QDir>
#include <QPixmap>

namespace qrdtest {

bool ContainsInOrder(const QStringList& actual, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& status : actual) {
        // The match is greedy, so other lines may sit between expected ones; an empty expected
        // list always matches.
        if (next < expected.size() && status == expected[next]) ++next;
    }
    return next == expected.size();
}

QString SaveShot(QWidget& widget, const QString& name) {
    const QString path = QDir(QRD_BUILD_DIR).filePath(name);
    return widget.grab().save(path) ? path : QString();
}

}  // namespace qrdtest
