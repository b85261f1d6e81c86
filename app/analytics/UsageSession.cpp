/*
 * Adds up the time of one usage session and converts it to and from JSON. toJson and fromJson must
 * be given the same place key, or the times per place are not found again. Reading is strict about
 * the id and both times but lenient about the numbers.
 */
#include "UsageSession.h"

#include <QJsonValue>

#include <stdexcept>

namespace brivon {

QString usageTimeText(const QDateTime& time) {
    // Converting first makes the text independent of the time zone: 12:00 at UTC+2 is written as
    // 10:00:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

void UsageSession::addPlaceTime(const QString& place, qint64 ms) {
    for (auto& [name, total] : placeMs)
        if (name == place) {
            total += ms;
            return;
        }
    placeMs.emplace_back(place, ms);
}

QJsonObject UsageSession::toJson(const QString& placeKey) const {
    QJsonObject places;
    for (const auto& [name, ms] : placeMs) places.insert(name, ms);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("startedAt"), usageTimeText(startedAt)},
            {QStringLiteral("endedAt"), usageTimeText(endedAt)},
            {QStringLiteral("durationMs"), durationMs},
            {placeKey, places}};
}

UsageSession UsageSession::fromJson(const QJsonObject& json, const QString& placeKey) {
    const QJsonValue id = json.value(QStringLiteral("id"));
    const QJsonValue started = json.value(QStringLiteral("startedAt"));
    const QJsonValue ended = json.value(QStringLiteral("endedAt"));
    if (!id.isString() || !started.isString() || !ended.isString())
        throw std::runtime_error("[analytics] sessão guardada sem id ou horários");
    UsageSession session;
    session.id = id.toString();
    session.startedAt = QDateTime::fromString(started.toString(), Qt::ISODateWithMs);
    session.endedAt = QDateTime::fromString(ended.toString(), Qt::ISODateWithMs);
    // fromString gives an invalid time for unreadable text instead of throwing, so text that is no
    // date is refused here.
    if (!session.startedAt.isValid() || !session.endedAt.isValid())
        throw std::runtime_error("[analytics] sessão guardada com horário ilegível");
    // A missing or non-numeric duration reads as 0, and a missing place object leaves the list
    // empty.
    session.durationMs = static_cast<qint64>(json.value(QStringLiteral("durationMs")).toDouble());
    const QJsonObject places = json.value(placeKey).toObject();
    for (auto it = places.begin(); it != places.end(); ++it)
        session.placeMs.emplace_back(it.key(), static_cast<qint64>(it.value().toDouble()));
    return session;
}

}  // namespace brivon
