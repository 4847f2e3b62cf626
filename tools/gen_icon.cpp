// qrd20-gen-icon SIZE FILE [SIZE FILE]...: writes the application icon, as the dialog
// draws it, as PNG files for the desktop's icon theme.
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "res/AppIcon.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: qrd20-gen-icon SIZE FILE [SIZE FILE]...\n");
        return 2;
    }
    // Drawing needs no display: the build runs this without one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || !qrd::DrawAppIcon(size).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "qrd20-gen-icon: cannot write %s at size %s\n", argv[i + 1],
                         argv[i]);
            return 1;
        }
    }
    return 0;
}
