/*
 * Builds project ids from the clock and random characters, and checks given ids against the same
 * shape.
 */
#include "ProjectId.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace brivon {

QString newProjectId() {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString id = QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'-';
    // Ids made in the same millisecond differ only here, by one of 36^6 (about 2.2 billion)
    // endings.
    for (int i = 0; i < 6; ++i) id += alphabet[QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))];
    return id;
}

bool isValidProjectId(const QString& id) {
    // Thirteen base-36 digits are enough for the largest 64-bit time; present times take eight.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-z]{1,13}-[0-9a-z]{6}$"));
    return pattern.match(id).hasMatch();
}

}  // namespace brivon
