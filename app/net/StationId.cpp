/*
 * Gives the device a lasting random id: a well-formed one in the preferences is returned as is,
 * and anything else is replaced by a new draw, which is returned even when saving it fails.
 */
#include "StationId.h"

#include "settings/PreferenceStore.h"

#include <QDebug>
#include <QRandomGenerator>

namespace brivon {

namespace {
const QString stationIdKey = QStringLiteral("stationId");

QString drawStationId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Accepts just what drawStationId writes: 16 random bytes as 32 lowercase hex digits. An uppercase
// or shortened value counts as absent and is replaced.
bool isStationId(const QString& text) {
    static const QString hex = QStringLiteral("0123456789abcdef");
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) { return hex.contains(c); });
}
}  // namespace

QString stationIdOf(PreferenceStore& preferences) {
    try {
        if (auto stored = preferences.text(stationIdKey); stored && isStationId(*stored)) return *stored;
    } catch (const std::exception& error) {
        qDebug().noquote() << "[station] id ilegível nas preferências; um novo será gravado:" << error.what();
    }
    const QString id = drawStationId();
    try {
        preferences.setText(stationIdKey, id);
    } catch (const PreferenceStoreError&) {
        // The store keeps it for this run and writes it with its next change; it logs the failure.
    }
    return id;
}

}  // namespace brivon
