#include "AppLocalizations.h"

#include <QHash>

namespace brivon {

namespace {

int indexOf(Language language) {
    return static_cast<int>(language);
}

const MessageEntry& entryOf(MessageId id) {
    return messageEntries()[static_cast<std::size_t>(id)];
}

QString insert(QString text, const QStringList& names, const QStringList& values) {
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        text.replace(QLatin1Char('{') + names[i] + QLatin1Char('}'), values[i]);
    return text;
}

// message -> key -> the texts in the four languages
using ChoiceTable = QHash<QString, QHash<QString, const ChoiceEntry*>>;

const ChoiceTable& choiceTable() {
    static const ChoiceTable table = [] {
        ChoiceTable built;
        for (const ChoiceEntry& entry : choiceEntries()) built[entry.message].insert(entry.key, &entry);
        return built;
    }();
    return table;
}

}  // namespace

QString AppLocalizations::text(MessageId id) const {
    return entryOf(id).other[indexOf(language_)];
}

QString AppLocalizations::fill(MessageId id, const QStringList& values) const {
    const MessageEntry& entry = entryOf(id);
    return insert(entry.other[indexOf(language_)], entry.arguments, values);
}

QString AppLocalizations::plural(MessageId id, long long count, const QStringList& values) const {
    const MessageEntry& entry = entryOf(id);
    const QString& form = count == 1 ? entry.one[indexOf(language_)] : entry.other[indexOf(language_)];
    return insert(form, entry.arguments, values);
}

std::optional<QString> AppLocalizations::choose(const QString& message, const QString& key) const {
    const auto& entries = choiceTable().value(message);
    if (const ChoiceEntry* hit = entries.value(key)) return hit->texts[indexOf(language_)];
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        if (const ChoiceEntry* hit = entries.value(key.mid(dot + 1))) return hit->texts[indexOf(language_)];
    return std::nullopt;
}

QString AppLocalizations::libraryEffectName(const QString& id) const {
    return choose(QStringLiteral("libraryEffectName"), id).value_or(id);
}

QString AppLocalizations::libraryCategory(const QString& id) const {
    return choose(QStringLiteral("libraryCategory"), id).value_or(id);
}

QString AppLocalizations::authError(const QString& code) const {
    if (auto text = choose(QStringLiteral("authError"), code)) return *text;
    return authErrorUnexpected(code);
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString& locale) {
    const auto language = languageOfLocale(locale);
    if (!language) throw UnsupportedLocaleError("[l10n] idioma não suportado: \"" + locale.toStdString() + "\"");
    return std::make_shared<const AppLocalizations>(*language);
}

}  // namespace brivon
