/*
 * Reads one entry of the host's screen list and derives its pixel size and labels. Identity, name
 * and scale are read leniently, but an entry without a numeric size raises, so no screen enters
 * the list with a guessed one. Both labels rest on the rounded pixel size, not on points.
 */
#include "DisplayInfo.h"

#include "l10n/AppLocalizations.h"

#include <QDebug>

#include <cmath>

namespace brivon {

namespace {

// The text form a value has whatever its type, as the host may send an id of any kind.
QString textOf(const ui::ChannelValue& value) {
    // The integer 7 becomes "7", and a null value the word "null", so the id is not left empty for
    // lack of a value.
    switch (value.type()) {
    case ui::ChannelValue::Type::null: return QStringLiteral("null");
    case ui::ChannelValue::Type::boolean: return *value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case ui::ChannelValue::Type::integer: return QString::number(*value.asInt());
    case ui::ChannelValue::Type::real: return QString::number(*value.asDouble());
    case ui::ChannelValue::Type::string: return *value.asString();
    case ui::ChannelValue::Type::bytes:
    case ui::ChannelValue::Type::list:
    case ui::ChannelValue::Type::map: break;
    }
    // Bytes, lists and maps take the form the debug stream prints. The temporary stream ends with
    // its statement, so the text is complete before it is returned.
    QString text;
    QDebug(&text).noquote() << value;
    return text;
}

double requiredNumber(const ui::ChannelValue& entry, const QString& key) {
    const auto number = entry.value(key).asDouble();
    if (!number) throw DisplayListError(QStringLiteral("[display] tela sem \"%1\" numérico").arg(key).toStdString());
    return *number;
}

}  // namespace

DisplayInfo DisplayInfo::fromChannel(const ui::ChannelValue& entry, const AppLocalizations& l10n) {
    if (!entry.isMap()) throw DisplayListError("[display] item da lista de telas não é um mapa");
    return DisplayInfo{
        .id = textOf(entry.value(QStringLiteral("id"))),
        .name = entry.value(QStringLiteral("name")).asString().value_or(l10n.displayFallbackName()),
        .width = requiredNumber(entry, QStringLiteral("width")),
        .height = requiredNumber(entry, QStringLiteral("height")),
        .scale = entry.value(QStringLiteral("scale")).asDouble().value_or(1.0),
    };
}

int DisplayInfo::pixelWidth() const {
    // Rounded after scaling, so that inexact points still give the true size: 1706.66 at scale 1.5
    // is 2559.99 and gives 2560, where a plain cast would give 2559.
    return static_cast<int>(std::lround(width * scale));
}

int DisplayInfo::pixelHeight() const {
    return static_cast<int>(std::lround(height * scale));
}

QString DisplayInfo::resolutionLabel() const {
    return QStringLiteral("%1×%2").arg(pixelWidth()).arg(pixelHeight());
}

QString DisplayInfo::toString() const {
    return name + QStringLiteral(" · ") + resolutionLabel();
}

}  // namespace brivon
