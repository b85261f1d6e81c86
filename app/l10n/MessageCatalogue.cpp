/*
 * Builds the message tables by including the same message list under different macro definitions.
 * One pass keeps plain, parameterised and plural messages, the other only the choice entries. Each
 * table is a function-local static, filled on the first call and shared by reference afterwards.
 */
#include "MessageCatalogue.h"

namespace brivon {

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// "(number, name)" -> {"number", "name"}
QStringList argumentNames(const char* list) {
    QString names = utf8(list);
    // Parentheses go first, so "()" leaves an empty text and SkipEmptyParts turns it into an empty
    // list.
    names.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    QStringList result;
    for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) result << name.trimmed();
    return result;
}

}  // namespace

const std::vector<MessageEntry>& messageEntries() {
    static const std::vector<MessageEntry> entries = [] {
        std::vector<MessageEntry> list;
// The texts must stay in the order en, es, it, pt, because the arrays are indexed by Language.
#define BRV_PLAIN(name, en, es, it, pt) \
    list.push_back({MessageId::name, QStringLiteral(#name), {}, false, {utf8(en), utf8(es), utf8(it), utf8(pt)}, {}});
#define BRV_ARGS(name, parameters, arguments, en, es, it, pt)                                          \
    list.push_back({MessageId::name, QStringLiteral(#name), argumentNames(#arguments), false,            \
                    {utf8(en), utf8(es), utf8(it), utf8(pt)}, {}});
// The list gives the "one" text before the general text of each language; here they are separated
// into the two arrays.
#define BRV_PLURAL(name, parameters, arguments, enOne, en, esOne, es, itOne, it, ptOne, pt)           \
    list.push_back({MessageId::name, QStringLiteral(#name), argumentNames(#arguments), true,             \
                    {utf8(en), utf8(es), utf8(it), utf8(pt)},                                            \
                    {utf8(enOne), utf8(esOne), utf8(itOne), utf8(ptOne)}});
// Choice entries have no MessageId, so they expand to nothing here.
#define BRV_CHOICE(...)
#include "messages/AllMessages.inc"
#undef BRV_PLAIN
#undef BRV_ARGS
#undef BRV_PLURAL
#undef BRV_CHOICE
        return list;
    }();
    return entries;
}

const std::vector<ChoiceEntry>& choiceEntries() {
    static const std::vector<ChoiceEntry> entries = [] {
        std::vector<ChoiceEntry> list;
#define BRV_PLAIN(...)
#define BRV_ARGS(...)
#define BRV_PLURAL(...)
// The message name is turned into text by the preprocessor, while the key is already a string
// literal or expression.
#define BRV_CHOICE(message, key, en, es, it, pt) \
    list.push_back({QStringLiteral(#message), utf8(key), {utf8(en), utf8(es), utf8(it), utf8(pt)}});
#include "messages/AllMessages.inc"
#undef BRV_PLAIN
#undef BRV_ARGS
#undef BRV_PLURAL
#undef BRV_CHOICE
        return list;
    }();
    return entries;
}

}  // namespace brivon
