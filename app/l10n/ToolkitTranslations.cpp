/*
 * Loads Qt's own translation catalogue for a language and installs it in the application, at most
 * one at a time. The object owns the translator, and applied_ means something only while loaded_
 * is true.
 */
#include "ToolkitTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace brivon {

ToolkitTranslations::ToolkitTranslations() = default;

ToolkitTranslations::~ToolkitTranslations() {
    remove();
}

QString ToolkitTranslations::catalogueName(Language language) {
    if (language == Language::pt) return QStringLiteral("qtbase_pt_BR");
    return QStringLiteral("qtbase_") + languageCode(language);
}

QString ToolkitTranslations::folder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool ToolkitTranslations::apply(Language language) {
    if (loaded_ && applied_ == language) return true;
    // The old translator goes before the new one is loaded, so a failed load leaves the toolkit's
    // built-in English, not the previous language.
    remove();
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogueName(language), folder())) {
        qWarning().noquote() << "[l10n] catálogo do Qt não encontrado:" << catalogueName(language) << "em" << folder();
        return false;
    }
    // The application does not take ownership, so translator_ must keep the object alive while it
    // is installed.
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    applied_ = language;
    loaded_ = true;
    return true;
}

void ToolkitTranslations::remove() {
    // Uninstalled before it is destroyed, so the application is not left with a dangling pointer.
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    loaded_ = false;
}

}  // namespace brivon
