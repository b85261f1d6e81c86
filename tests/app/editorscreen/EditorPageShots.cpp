// Pictures of the editor page with a scene, to look at: at 1600 × 1000, 1280 × 800, a narrow
// 800 × 900 window and a phone-sized 1000 × 560 one.
//
//   editor_page_shots SCENE.json MEDIA_ROOT OUT_FOLDER
#include "EditorPageRig.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA PASTA\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(folder);
    brivon::testing::EditorPageRig rig(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800), QSize(800, 900), QSize(1000, 560)}) {
        rig.show(size);
        brivon::testing::EditorPageRig::settle(150);
        const QString file = QStringLiteral("%1/editor-%2x%3.png").arg(folder).arg(size.width()).arg(size.height());
        if (!rig.window.grab().save(file)) std::fprintf(stderr, "[bench] não salvou %s\n", qPrintable(file));
    }
    return 0;
}
