/*
 * Fills the wizard's table of pickers with lambdas that capture nothing and forward to the
 * editor's own dialogs, then publishes that table through a provider. Code that reads the provider
 * can be given other functions without touching the wizard.
 */
#include "WizardPickers.h"

#include "widgets/ColorPickerSheet.h"
#include "editor/pickers/MediaPickers.h"
#include "editor/reference/QuadPickerDialog.h"
#include "editor/reference/ReferencePhotoActions.h"

namespace brivon {

WizardPickers WizardPickers::editorPickers() {
    return {.photo = [](state::Container& container, QWidget* view,
                        bool camera) { return pickReferencePhoto(container, view, camera); },
            .corners =
                [](state::Container& container, QWidget* view, const QString& title, const QString& hint,
                   const Quad& start, const QString& photoPath) {
                    // The view goes first here, unlike in the table's own signature, and the fixed
                    // array of four corners is copied into the vector that the dialog takes.
                    return showQuadPickerDialog(view, container, title, hint,
                                                std::vector<QPointF>(start.begin(), start.end()), photoPath);
                },
            .colour = [](QWidget* view) { return showColorPickerSheet(view); },
            .image = [](state::Container& container, QWidget* view) { return pickImagePaint(view, container); },
            .video = [](state::Container& container, QWidget* view) { return pickVideoPaint(view, container); }};
}

const state::StateProvider<WizardPickers> wizardPickersProvider{"wizardPickers", WizardPickers::editorPickers()};

}  // namespace brivon
