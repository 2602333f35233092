// Writes the app icon as the PNG sizes of the hicolor theme, drawn by the same code as the tray,
// into <folder>/<n>x<n>/apps/ovramac.png.
#include "Symbols.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
    // Run during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: export_icons FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ovramac::Symbols::paintTray(painter, size, ovramac::TrayLook::live, Qt::black,
                                    ovramac::Symbols::appGreen, Qt::white);
        painter.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/ovramac.png"))) {
            std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
