/*
 * Looks up the app's texts for one language and fills in their placeholders. Messages are found by
 * MessageId in a table with one text per language, while choices are found by a message name and a
 * string key, which suits ids known only at run time. Failures are first reduced to a kind and a
 * subject, then mapped to a message. Widgets get their instance from the nearest language scope
 * through of().
 */
#include "AppLocalizations.h"

#include "LocalizationScope.h"

#include <QHash>

namespace brivon {

namespace {

// The enum's numeric values are the positions in each entry's list of texts, so the order of
// Language and of those lists must change together.
int indexOf(Language language) {
    return static_cast<int>(language);
}

// The id is used directly as an index, with no search, so the table must keep the order of
// MessageId.
const MessageEntry& entryOf(MessageId id) {
    return messageEntries()[static_cast<std::size_t>(id)];
}

// One pass over the text: an inserted value is never searched for placeholders itself.
QString insert(const QString& text, const QStringList& names, const QStringList& values) {
    // With names a and b and values "{b}" and "3", the text "{a} of {b}" becomes "{b} of 3": the
    // inserted "{b}" stays as it is.
    QString filled;
    filled.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) break;
        const qsizetype index = names.indexOf(text.sliced(open + 1, close - open - 1));
        if (index < 0 || index >= values.size()) {
            // An unknown name, or one without a value, stays in the text. Only its opening brace
            // is passed over, so a real placeholder further on is still found: in "{x {a}" the
            // name "x {a" fails, then "a" matches.
            filled += text.sliced(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        filled += text.sliced(from, open - from);
        filled += values[index];
        from = close + 1;
    }
    // Copies what follows the last placeholder, including an opening brace that is never closed.
    filled += text.sliced(from);
    return filled;
}

// message -> key -> the texts in the four languages
using ChoiceTable = QHash<QString, QHash<QString, const ChoiceEntry*>>;

// Built at the first call and kept. It holds pointers to the entries, so these must stay in place
// as long as the program uses the table. If a message has the same key twice, the later entry
// wins.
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

// Only a count of exactly 1 takes the singular form; 0 takes the other one. The count merely picks
// the form, so a text that shows it needs it among the values too.
QString AppLocalizations::plural(MessageId id, long long count, const QStringList& values) const {
    const MessageEntry& entry = entryOf(id);
    const QString& form = count == 1 ? entry.one[indexOf(language_)] : entry.other[indexOf(language_)];
    return insert(form, entry.arguments, values);
}

// Tries the whole key, then the part after its last dot: "a.b.c" falls back to "c". An unknown
// message yields an empty table and so no text.
std::optional<QString> AppLocalizations::choose(const QString& message, const QString& key) const {
    const auto& entries = choiceTable().value(message);
    if (const ChoiceEntry* hit = entries.value(key)) return hit->texts[indexOf(language_)];
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        if (const ChoiceEntry* hit = entries.value(key.mid(dot + 1))) return hit->texts[indexOf(language_)];
    return std::nullopt;
}

QString AppLocalizations::libraryEffectName(const QString& id) const {
    // An id without a text is shown as it is, so the caller never gets an empty optional.
    return choose(QStringLiteral("libraryEffectName"), id).value_or(id);
}

QString AppLocalizations::libraryCategory(const QString& id) const {
    return choose(QStringLiteral("libraryCategory"), id).value_or(id);
}

// There is no default case, which lets the compiler warn about a kind added without a text.
// Whatever matches no returning case gets the general message.
QString AppLocalizations::failure(FailureKind kind, const QString& subject) const {
    switch (kind) {
    case FailureKind::DiskFull: return failureDiskFull();
    case FailureKind::FolderNotWritable: return failureFolderNotWritable();
    case FailureKind::FolderGone: return failureFolderGone();
    case FailureKind::FileNotFound: return failureFileNotFound(subject);
    case FailureKind::FileUnreadable: return failureFileUnreadable(subject);
    case FailureKind::NotAProjectFile: return failureNotAProjectFile(subject);
    case FailureKind::CodecSize: return failureCodecSize();
    case FailureKind::SizeMemory: return failureSizeMemory();
    case FailureKind::MediaUnreadable: return failureMediaUnreadable();
    case FailureKind::FolderUnreadable: return failureFolderUnreadable(subject);
    case FailureKind::EffectsCatalogUnreadable: return failureEffectsCatalogUnreadable();
    case FailureKind::OscLayerNameInvalid: return failureOscLayerNameInvalid(subject);
    case FailureKind::OscValueInvalid: return failureOscValueInvalid(subject);
    case FailureKind::OscCommandFailed: return failureOscCommandFailed(subject);
    case FailureKind::PortUnavailable: return failurePortUnavailable(subject);
    case FailureKind::NoNetworkPort: return failureNoNetworkPort();
    case FailureKind::ConnectionRefused: return failureConnectionRefused();
    case FailureKind::HostUnreachable: return failureHostUnreachable();
    case FailureKind::ConnectionEnded: return failureConnectionEnded();
    case FailureKind::AnswerNotUnderstood: return failureAnswerNotUnderstood();
    case FailureKind::AccountRefused: return failureAccountRefused();
    case FailureKind::SessionExpired: return failureSessionExpired();
    case FailureKind::AccountAnswerInvalid: return failureAccountAnswerInvalid();
    case FailureKind::VideoPictureMissing: return failureVideoPictureMissing(subject);
    case FailureKind::Unexpected: break;
    }
    return failureUnexpected();
}

QString AppLocalizations::failure(const std::exception_ptr& error) const {
    const FailureSummary summary = summarizeFailure(error);
    return failure(summary.kind, summary.subject);
}

QString AppLocalizations::authError(const QString& code) const {
    if (auto text = choose(QStringLiteral("authError"), code)) return *text;
    // Keeps the unknown code in the message so that it can still be reported.
    return authErrorUnexpected(code);
}

// Throws when no scope lies above the view, so it must be called on a widget already placed under
// one.
std::shared_ptr<const AppLocalizations> AppLocalizations::of(const QWidget* view) {
    if (auto localizations = LocalizationScope::nearest(view)) return localizations;
    throw std::logic_error("[l10n] nenhum escopo de idioma acima desta view");
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString& locale) {
    const auto language = languageOfLocale(locale);
    if (!language) throw UnsupportedLocaleError("[l10n] idioma não suportado: \"" + locale.toStdString() + "\"");
    return std::make_shared<const AppLocalizations>(*language);
}

}  // namespace brivon
