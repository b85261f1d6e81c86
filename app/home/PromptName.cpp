/*
 * Asks for a project's name by handing over to the editor's general text prompt.
 */
#include "PromptName.h"

#include "editor/controls/TextPrompt.h"

namespace brivon {

std::optional<QString> promptName(QWidget* view, const QString& initial, const QString& title) {
    return promptText(view, initial, title);
}

}  // namespace brivon
