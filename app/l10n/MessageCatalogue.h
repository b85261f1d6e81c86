#pragma once

#include "Language.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace brivon {

// Every message of the catalogue, named as its operation on AppLocalizations.
enum class MessageId {
#define BRV_PLAIN(name, ...) name,
#define BRV_ARGS(name, ...) name,
#define BRV_PLURAL(name, ...) name,
#define BRV_CHOICE(...)
#include "messages/AllMessages.inc"
#undef BRV_PLAIN
#undef BRV_ARGS
#undef BRV_PLURAL
#undef BRV_CHOICE
};

// One message's texts in the four languages (indexed by Language). Plural messages also have
// their "one" texts.
struct MessageEntry {
    MessageId id;
    QString name;
    QStringList arguments;
    bool plural = false;
    std::array<QString, 4> other;
    std::array<QString, 4> one;
};

// One entry of a selection message: the text for one identifier.
struct ChoiceEntry {
    QString message;
    QString key;
    std::array<QString, 4> texts;
};

// The whole catalogue, in MessageId order; built once, never changed.
const std::vector<MessageEntry>& messageEntries();
const std::vector<ChoiceEntry>& choiceEntries();

}  // namespace brivon
