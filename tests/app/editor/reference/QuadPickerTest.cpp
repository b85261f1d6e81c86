/*
 * Drives the quad picker from its bare rules up to the finished dialog. The first tests call the
 * static helpers for corner hits and start quads without any window; the others build a dialog
 * over a media-relative photo and steer it with synthetic mouse events and button clicks. Loading
 * the photo and detecting finish later, so those tests wait with runUntil before they look at the
 * result. Quads are in normalised photo coordinates, 0 to 1 on both axes.
 */
#include "PickerTestSupport.h"
#include "ReferenceTestSupport.h"

#include "editor/reference/QuadPickerArea.h"
#include "editor/reference/QuadPickerDialog.h"

#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <limits>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Corner order is top left, top right, bottom right, bottom left; the corner numbers 0 to 3 in the
// tests follow it.
const Quad pickerUnitSquare{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};

class QuadPicker : public MediaFixture {
protected:
    // A media-relative photo with a white quarter in its middle.
    QString quarterPhoto() {
        const QString relative = QStringLiteral("library/quarter.png");
        QDir(root.path()).mkpath("library");
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value, which a
        // function returning QString cannot do.
        EXPECT_TRUE(photoWithRect({640, 480}, QRect(160, 120, 320, 240)).save(root.filePath(relative)));
        return relative;
    }
    std::unique_ptr<QuadPickerDialog> dialog(const QString& photo, std::vector<QPointF> start = {}) {
        auto made = std::make_unique<QuadPickerDialog>(container, "Title", "Hint", start, photo, &host);
        made->show();
        return made;
    }
    // Sends the events straight to the area, so the whole drag is handled before this returns. The
    // release carries no held buttons, since Qt reports there what is still down after the event.
    static void drag(QWidget* area, QPointF from, QPointF to) {
        const auto send = [area](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(area, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

}  // namespace

TEST(QuadPickerCorners, TheNearestCornerWithin30PixelsIsTaken) {
    // Corners 1 and 2 are 20 pixels apart in a 100 × 100 area.
    const Quad quad{QPointF(0.1, 0.1), QPointF(0.4, 0.5), QPointF(0.6, 0.5), QPointF(0.1, 0.9)};
    struct Case {
        QPointF at;
        int corner;
    };
    // In pixels the corners are (10, 10), (40, 50), (60, 50) and (10, 90). The limit is exclusive:
    // (10, 39.9) is 29.9 from corner 0 and takes it, (10, 40) is exactly 30 away and gives -1. At
    // (50, 50) corners 1 and 2 are both 10 away and the lower number wins.
    for (const Case& c : {Case{{10, 39.9}, 0}, Case{{10, 40}, -1}, Case{{50, 50}, 1}, Case{{55, 50}, 2},
                          Case{{40, 50}, 1}, Case{{90, 90}, -1}, Case{{30, 85}, 3}})
        EXPECT_EQ(QuadPickerArea::cornerAt(quad, {100, 100}, c.at), c.corner) << c.at.x() << ", " << c.at.y();
}

TEST(QuadPickerCorners, AStartWithoutFourFinitePointsIsTheUnitSquare) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<QPointF> fine{{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    expectQuadNear(QuadPickerDialog::startQuad(fine), *quadOf(fine), "four finite points");
    expectQuadNear(QuadPickerDialog::startQuad({{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}}), pickerUnitSquare, "three points");
    // One NaN coordinate discards the three good points as well; a start is never repaired point
    // by point.
    expectQuadNear(QuadPickerDialog::startQuad({{0.1, 0.1}, {0.9, nan}, {0.8, 0.9}, {0.2, 0.8}}), pickerUnitSquare, "a NaN");
    expectQuadNear(QuadPickerDialog::startQuad({}), pickerUnitSquare, "nothing");
}

TEST_F(QuadPicker, DraggingACornerPinsItInsideThePhoto) {
    showHost();
    const auto picker = dialog(quarterPhoto(), {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}});
    QuadPickerArea* area = picker->area();
    ASSERT_TRUE(runUntil([&] { return !area->image().isNull(); }));
    drainEvents();
    const QRectF box = area->photoBox();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.width() / box.height(), 640.0 / 480.0, 0.01);
    const auto at = [&](QPointF normalised) {
        return box.topLeft() + QPointF(normalised.x() * box.width(), normalised.y() * box.height());
    };
    // The press lands about 7 pixels from corner 0, within reach. The target lies left of the
    // photo, so x is pinned from -0.5 to 0 while y stays 0.1.
    drag(area, at({0.25, 0.25}) + QPointF(5, 5), at({-0.5, 0.1}));
    EXPECT_EQ(area->activeCorner(), 0);
    EXPECT_TRUE(nearPoint(picker->quad()[0], {0, 0.1}));
    drag(area, at({0.75, 0.75}), at({1.5, 2}));
    EXPECT_TRUE(nearPoint(picker->quad()[2], {1, 1}));
    // Far from every corner: nothing moves.
    const Quad before = picker->quad();
    drag(area, at({0.5, 0.5}), at({0.9, 0.9}));
    EXPECT_EQ(area->activeCorner(), -1);
    expectQuadNear(picker->quad(), before, "a drag from the middle");
}

TEST_F(QuadPicker, DetectionPlacesTheLargestRectangleAndSaysSo) {
    showHost();
    const auto picker = dialog(quarterPhoto());
    picker->useWholePhoto();
    click(picker->detectButton());
    // The click only starts the detection, so the busy state can be seen before runUntil lets it
    // finish.
    EXPECT_TRUE(picker->busy());
    EXPECT_FALSE(picker->detectButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !picker->busy(); }));
    EXPECT_TRUE(picker->detectButton()->isEnabled());
    EXPECT_EQ(picker->message(), "1 rectangle(s) found; using the largest. Adjust the handles if needed.");
    // The photo is searched at 320 × 240, where the white pixels run from 80 to 239 and from 60 to
    // 179. The far edges are the last lit pixel, hence 239 / 320 and not 0.75.
    expectQuadNear(picker->quad(),
                   Quad{QPointF(0.25, 0.25), QPointF(239 / 320.0, 0.25), QPointF(239 / 320.0, 179 / 240.0), QPointF(0.25, 179 / 240.0)},
                   "the bright quarter");
    // "Whole photo" keeps the message.
    click(picker->wholePhotoButton());
    expectQuadNear(picker->quad(), pickerUnitSquare, "whole photo");
    EXPECT_FALSE(picker->message().isEmpty());
    EXPECT_EQ(analytics->names(), std::vector<QString>{"photo.detect"});
}

TEST_F(QuadPicker, AFailedDetectionEndsTheBusyStateWithItsReason) {
    showHost();
    const auto picker = dialog(QStringLiteral("library/missing.jpg"));
    click(picker->detectButton());
    ASSERT_TRUE(runUntil([&] { return !picker->busy(); }));
    EXPECT_TRUE(picker->message().startsWith("Detection failed: ")) << picker->message().toStdString();
    EXPECT_TRUE(picker->detectButton()->isEnabled());
    expectQuadNear(picker->quad(), pickerUnitSquare, "unchanged");
}

TEST_F(QuadPicker, ApplyGivesTheWorkingQuadAndCancelNothing) {
    showHost();
    const std::vector<QPointF> start{{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    // The photo never loads: Apply gives the start quad back.
    onNextPopup([](QWidget* open) { click(qobject_cast<QuadPickerDialog*>(open)->applyButton()); });
    // The call returns only once the dialog is closed, so the closing click has to be registered
    // beforehand.
    const std::optional<Quad> applied = showQuadPickerDialog(&host, container, "T", "H", start, "library/missing.jpg");
    ASSERT_TRUE(applied);
    expectQuadNear(*applied, *quadOf(start), "applied");
    onNextPopup([](QWidget* open) { qobject_cast<QDialog*>(open)->reject(); });
    EXPECT_FALSE(showQuadPickerDialog(&host, container, "T", "H", start, "library/missing.jpg"));
}
