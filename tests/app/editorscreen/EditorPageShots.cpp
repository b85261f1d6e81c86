// Pictures of the editor page with a scene, to look at: at 1920 × 1080, 1600 × 1000, 1280 × 800, a
// narrow 800 × 900 window and a phone-sized 1000 × 560 one; then the same with the camera panel
// open. In English unless a language code is given.
//
//   editor_page_shots SCENE.json MEDIA_ROOT OUT_FOLDER [LANGUAGE]
#include "EditorPageRig.h"

#include "net/CameraLink.h"
#include "net/CameraPanelNotifier.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <utility>

namespace {

// A linked station camera showing a fixed picture, so the panel can be seen over the canvas.
class PictureCameraLink : public brivon::CameraLink {
public:
    PictureCameraLink() : picture_(640, 360, QImage::Format_RGB32) {
        QPainter painter(&picture_);
        QLinearGradient wall(0, 0, 640, 360);
        wall.setColorAt(0, QColor(40, 44, 60));
        wall.setColorAt(1, QColor(120, 110, 90));
        painter.fillRect(picture_.rect(), wall);
        painter.fillRect(QRect(180, 90, 280, 170), QColor(235, 235, 225));
    }
    bool connected() const override { return true; }
    QImage frame() const override { return picture_; }
    quint64 frameCount() const override { return 1; }
    QString stationName() const override { return QStringLiteral("Palco"); }

private:
    QImage picture_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s CENA.json RAIZ_DE_MIDIA PASTA [IDIOMA]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(folder);
    brivon::testing::EditorPageRig rig(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
        {brivon::cameraLinkProvider.overrideWith([](brivon::state::Ref&) -> std::shared_ptr<brivon::CameraLink> {
            return std::make_shared<PictureCameraLink>();
        })},
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("en"));
    for (const QString& kind : {QStringLiteral("editor"), QStringLiteral("editor-camera")}) {
        // The linked camera's panel shows at once: the first round is taken with it hidden.
        auto& panel = rig.container.notifier(brivon::cameraPanelProvider);
        kind == QLatin1String("editor") ? panel.hide() : panel.show();
        bool first = kind == QLatin1String("editor");
        for (const QSize size : {QSize(1920, 1080), QSize(1600, 1000), QSize(1280, 800), QSize(800, 900), QSize(1000, 560)}) {
            rig.show(size);
            // The media are read while the first picture settles.
            brivon::testing::EditorPageRig::settle(std::exchange(first, false) ? 2000 : 150);
            const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(folder, kind).arg(size.width()).arg(size.height());
            if (!rig.window.grab().save(file)) std::fprintf(stderr, "[bench] não salvou %s\n", qPrintable(file));
        }
    }
    return 0;
}
