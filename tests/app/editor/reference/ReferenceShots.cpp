// Pictures of the quad picker, the reference menu and the webcam dialog for looking at them: not
// part of ctest. Usage: reference_shots <folder>
#include "show/SceneNotifier.h"
#include "editor/reference/QuadPickerArea.h"
#include "editor/reference/QuadPickerDialog.h"
#include "editor/reference/ReferenceMenu.h"
#include "editor/webcam/WebcamDialog.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "render/RenderContext.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace brivon;

namespace {

// A dark room with a projected grid on a wall, seen from below and to the left.
QImage roomPhoto() {
    QImage photo(1200, 900, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient wall(0, 0, 0, 900);
    wall.setColorAt(0, QColor(40, 38, 36));
    wall.setColorAt(1, QColor(18, 17, 16));
    // A new QImage has undefined pixels; this fill covers the whole picture before anything else
    // is drawn.
    painter.fillRect(photo.rect(), wall);
    // The corners run top left, top right, bottom right, bottom left. The grid lines below pair
    // the edges by these positions.
    const QPolygonF lit{QPointF(300, 180), QPointF(960, 230), QPointF(930, 700), QPointF(260, 640)};
    painter.setBrush(QColor(230, 230, 220));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(lit);
    painter.setPen(QPen(QColor(60, 60, 60), 3));
    for (int i = 1; i < 8; ++i) {
        // Seven lines each way divide the wall into 8 × 8 fields. For i = 4, t is 0.5 and the
        // first line runs from (630, 205) on the top edge to (595, 670) on the bottom edge.
        const double t = i / 8.0;
        painter.drawLine(lit[0] + (lit[1] - lit[0]) * t, lit[3] + (lit[2] - lit[3]) * t);
        painter.drawLine(lit[0] + (lit[3] - lit[0]) * t, lit[1] + (lit[2] - lit[1]) * t);
    }
    return photo;
}

void settle() {
    // Several passes, because handling one event can post others, such as a layout followed by a
    // repaint.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current folder. A named folder must already
    // exist, as it is not created here.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    RenderContext::registerAssetFonts(QCoreApplication::applicationDirPath() + "/assets");
    QTemporaryDir media;
    QDir(media.path()).mkpath("library");
    roomPhoto().save(media.filePath("library/room.jpg"));
    // The container and the widgets are made anew for each language, so no state carries over; the
    // photo on disk is shared.
    for (const char* language : {"en", "pt"}) {
        state::Container container({mediaRootProvider.overrideWithValue(media.path())});
        testing::await(container.notifier(mediaStoreProvider).init());
        container.notifier(l10nProvider).setCurrent(lookupAppLocalizations(language));
        container.notifier(sceneProvider).setReference(ReferencePhoto{.path = QStringLiteral("library/room.jpg")});
        // Declared ahead of the dialogs and the menu that receive it, so they are destroyed first.
        // A Qt parent deletes the children it still has, which must not happen to objects on the
        // stack.
        QWidget host;
        LocalizationScope::install(host, lookupAppLocalizations(language));
        buildBrivonTheme().applyTo(host);
        host.resize(1280, 900);
        host.show();
        const auto l10n = lookupAppLocalizations(language);

        // The start quad lies close to the lit wall: (0.25, 0.2) of 1200 × 900 is its corner (300,
        // 180), and (0.8, 0.25) is (960, 225) beside (960, 230).
        QuadPickerDialog picker(container, l10n->referenceCalibrationTitle(), l10n->referenceCalibrationHint(),
                                {{0.25, 0.2}, {0.8, 0.25}, {0.78, 0.78}, {0.22, 0.71}}, QStringLiteral("library/room.jpg"), &host);
        picker.show();
        // The photo arrives later than the dialog; a grab before that would show the picker
        // without it.
        testing::runUntil([&] { return !picker.area()->image().isNull(); });
        settle();
        picker.grab().save(folder.filePath(QStringLiteral("quad-picker-%1.png").arg(language)));
        picker.detect();
        testing::runUntil([&] { return !picker.busy(); });
        settle();
        picker.grab().save(folder.filePath(QStringLiteral("quad-picker-detected-%1.png").arg(language)));
        picker.hide();

        ReferenceMenu menu(container, &host);
        // popup returns at once, unlike exec, so the open menu can be grabbed from here.
        menu.popup(host.mapToGlobal(QPoint(20, 20)));
        settle();
        menu.grab().save(folder.filePath(QStringLiteral("reference-menu-%1.png").arg(language)));
        menu.hide();

        WebcamDialog webcam(&host);
        webcam.show();
        settle();
        webcam.grab().save(folder.filePath(QStringLiteral("webcam-%1.png").arg(language)));
    }
    return 0;
}
