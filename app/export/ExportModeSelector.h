#pragma once

#include "ExportMode.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QToolButton;

namespace brivon {

// Three segments, "Native", "Real time" and "Precise", exactly one selected. Below 380 pixels of
// width the segments show no icons and the selected one no check mark.
class ExportModeSelector : public QWidget {
    Q_OBJECT

public:
    static constexpr int narrowWidth = 380;

    explicit ExportModeSelector(QWidget* parent = nullptr);

    // Without announcing a change.
    void setMode(ExportMode mode);
    ExportMode mode() const { return mode_; }
    bool showsIcons() const;

signals:
    void modeChanged(ExportMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showIcons();

    ExportMode mode_ = ExportMode::native;
    QButtonGroup* group_;
    std::array<QToolButton*, 3> segments_{};
};

}  // namespace brivon
