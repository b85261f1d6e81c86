#pragma once

#include "Language.h"
#include "MessageCatalogue.h"
#include "state/UserError.h"

#include <QString>
#include <QStringList>

class QWidget;

#include <memory>
#include <optional>
#include <stdexcept>

namespace brivon {

// The message set of one language: every user-visible text as an operation. Immutable.
class AppLocalizations {
public:
    explicit AppLocalizations(Language language) : language_(language) {}

    Language language() const { return language_; }
    // "en", "es", "it" or "pt".
    QString localeCode() const { return languageCode(language_); }

    // The set of the nearest localisation scope on `view` or above it. A view without one is a
    // programming error: raises std::logic_error.
    static std::shared_ptr<const AppLocalizations> of(const QWidget* view);

#define BRV_PLAIN(name, ...) \
    QString name() const { return text(MessageId::name); }
#define BRV_ARGS(name, parameters, arguments, ...) \
    QString name parameters const { return fill(MessageId::name, argumentTexts arguments); }
#define BRV_PLURAL(name, parameters, arguments, ...) \
    QString name parameters const { return plural(MessageId::name, countOf arguments, argumentTexts arguments); }
#define BRV_CHOICE(...)
#include "messages/AllMessages.inc"
#undef BRV_PLAIN
#undef BRV_ARGS
#undef BRV_PLURAL
#undef BRV_CHOICE

    // Selection messages: the text for an identifier, else for the part after its last dot,
    // else the identifier itself (effects, categories) or the "unexpected error" text (codes).
    QString libraryEffectName(const QString& id) const;
    QString libraryCategory(const QString& id) const;
    QString authError(const QString& code) const;

    // The user's sentence for a failure's kind, naming its subject where the kind has one.
    QString failure(FailureKind kind, const QString& subject = {}) const;
    // The same for a caught failure: a UserError's kind, else the "something went wrong" text.
    QString failure(const std::exception_ptr& error) const;

private:
    QString text(MessageId id) const;
    QString fill(MessageId id, const QStringList& values) const;
    QString plural(MessageId id, long long count, const QStringList& values) const;
    std::optional<QString> choose(const QString& message, const QString& key) const;

    static QString argumentText(const QString& value) { return value; }
    static QString argumentText(int value) { return QString::number(value); }
    static QString argumentText(long long value) { return QString::number(value); }
    template <class... A>
    static QStringList argumentTexts(const A&... values) {
        return QStringList{argumentText(values)...};
    }
    template <class First, class... Rest>
    static long long countOf(const First& count, const Rest&...) {
        return count;
    }

    Language language_;
};

// Raised for a language the catalogue does not have.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A new message set for the locale's language ("pt", "pt-BR": the region is ignored).
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString& locale);

}  // namespace brivon
