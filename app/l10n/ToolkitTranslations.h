#pragma once

#include "Language.h"

#include <QString>

#include <memory>

class QTranslator;

namespace brivon {

// Qt's own texts (file dialogs, standard buttons, context menus of text fields) in the interface
// language. The toolkit reads its translators from the application, so the main window's root
// view holds the one instance and the output windows show none of these texts.
class ToolkitTranslations {
public:
    ToolkitTranslations();
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

    // Puts the catalogue of `language` in place of the one in effect; false (and the toolkit's
    // English) when its file cannot be loaded.
    bool apply(Language language);

    // "qtbase_pt_BR" for Portuguese: the interface's Portuguese is Brazil's.
    static QString catalogueName(Language language);
    // The folder of the toolkit's installed catalogues.
    static QString folder();

private:
    void remove();

    std::unique_ptr<QTranslator> translator_;
    Language applied_ = Language::en;
    bool loaded_ = false;
};

}  // namespace brivon
