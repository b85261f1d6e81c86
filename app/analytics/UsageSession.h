#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace brivon {

// One foreground session of usage statistics: its length and the time spent in each place (an
// area of the app, or a screen of the platform's statistics).
struct UsageSession {
    QString id;
    QDateTime startedAt;
    QDateTime endedAt;
    qint64 durationMs = 0;
    // Milliseconds per place, in the order first entered.
    std::vector<std::pair<QString, qint64>> placeMs;
    // Not stored: time or something else was added since the last upload that carried it.
    bool changed = true;

    void addPlaceTime(const QString& place, qint64 ms);
    // "id", "startedAt", "endedAt", "durationMs" and the places under `placeKey`.
    QJsonObject toJson(const QString& placeKey) const;
    // Throws std::runtime_error when "id", "startedAt" or "endedAt" is not a text.
    static UsageSession fromJson(const QJsonObject& json, const QString& placeKey);
};

// UTC, ISO-8601 with milliseconds.
QString usageTimeText(const QDateTime& time);

}  // namespace brivon
