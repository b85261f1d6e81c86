#pragma once

#include "PanelsTestSupport.h"

#include "show/SelectedClipNotifier.h"
#include "widgets/ValueSlider.h"
#include "show/TimelineEditor.h"
#include "editor/timeline/TimelinePanel.h"
#include "model/SceneJsonWriter.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace brivon::testing {

// A timeline panel in a 1000 × 400 window of the editor's state.
class TimelineFixture : public PanelFixture {
protected:
    using PanelFixture::PanelFixture;

    void open(bool compact = false) {
        host.resize(1000, 400);
        panel = new TimelinePanel(container, compact, !compact, &host);
        panel->resize(1000, 400);
        showHost();
    }
    TimelineEditor& editor() { return *container.read(timelineEditorProvider); }
    std::optional<QString> selectedClip() { return container.read(selectedClipProvider); }
    std::string json() { return toJson(*scene()).dump(); }
    void loadScene(std::vector<QuadMappingPtr> layers, std::vector<AudioTrackPtr> tracks = {},
                   std::vector<MarkerPtr> markers = {}) {
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::move(layers), .audioTracks = std::move(tracks), .markers = std::move(markers)}));
        // Loading selects the first layer; the tests select what they need.
        container.notifier(selectionProvider).select(std::nullopt);
    }

    TimelinePanel* panel = nullptr;
};

// A mouse event sent straight to the widget, with the left button held between press and release.
inline void mouseAt(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from`, moves by each step in turn and releases.
inline void dragBy(QWidget* widget, QPointF from, const std::vector<double>& steps) {
    mouseAt(widget, QEvent::MouseButtonPress, from);
    QPointF at = from;
    for (const double dx : steps) {
        at.rx() += dx;
        mouseAt(widget, QEvent::MouseMove, at);
    }
    mouseAt(widget, QEvent::MouseButtonRelease, at);
}

inline QPushButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

inline void pressButton(QWidget* dialog, const QString& text) {
    if (QPushButton* button = buttonNamed(dialog, text)) return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
}

// Types into a labelled value slider's field and submits, as Enter would.
inline void typeInto(QWidget* dialog, const QString& label, const QString& text) {
    for (ValueSlider* row : dialog->findChildren<ValueSlider*>())
        if (row->field()->accessibleName() == label) {
            row->field()->setText(text);
            emit row->field()->returnPressed();
            return;
        }
    ADD_FAILURE() << "no row " << label.toStdString();
}

// A labelled text field of a dialog.
inline QLineEdit* fieldNamed(QWidget* dialog, const QString& label) {
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->accessibleName() == label) return field;
    ADD_FAILURE() << "no field " << label.toStdString();
    return nullptr;
}

}  // namespace brivon::testing
