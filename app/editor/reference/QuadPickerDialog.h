#pragma once

#include "model/Homography.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace brivon {

class BusySpinner;
class QuadPickerArea;

namespace state {
class Container;
}

// Four corners picked on a photo: the user drags them, sets the whole photo, or lets the surface
// detection place them on the largest rectangle it finds. Apply gives the working quad.
class QuadPickerDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int dialogWidth = 720;

    // `start` without four finite points starts as the unit square. `photoPath` is relative to the
    // media root.
    QuadPickerDialog(state::Container& container, const QString& title, const QString& hint,
                     const std::vector<QPointF>& start, const QString& photoPath, QWidget* parent = nullptr);

    // The first four points when they are all finite, else the unit square.
    static Quad startQuad(const std::vector<QPointF>& points);

    const Quad& quad() const;
    bool busy() const { return busy_; }
    QString message() const;
    QuadPickerArea* area() const { return area_; }
    QPushButton* detectButton() const { return detect_; }
    QPushButton* wholePhotoButton() const { return wholePhoto_; }
    QPushButton* applyButton() const { return apply_; }

    void detect();
    void useWholePhoto();

private:
    void setBusy(bool busy);
    void setMessage(const QString& text);

    state::Container& container_;
    std::optional<QString> photoFile_;
    QuadPickerArea* area_;
    QPushButton* detect_;
    BusySpinner* detectSpinner_;
    QPushButton* wholePhoto_;
    QLabel* message_;
    QPushButton* apply_;
    bool busy_ = false;
};

// Opens the picker as a modal dialog; the quad when the user applies it, none when they cancel or
// the view goes away.
std::optional<Quad> showQuadPickerDialog(QWidget* view, state::Container& container, const QString& title,
                                         const QString& hint, const std::vector<QPointF>& start,
                                         const QString& photoPath);

}  // namespace brivon
