#pragma once

#include "SharedRecord.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace brivon {

// A saved set of vertex positions of every layer.
struct AlignmentSnapshot : SharedRecord<AlignmentSnapshot> {
    // "al-" and the creation time in milliseconds since the epoch, in base 36.
    QString id;
    QString name;
    // Local date and time.
    QDateTime createdAt;
    // Layer id to its vertex positions, in layer order.
    std::vector<std::pair<QString, std::vector<QPointF>>> vertices;

    // The points stored for a layer, or none.
    const std::vector<QPointF>* verticesOf(const QString& layerId) const;

    // Renaming is the one change a snapshot takes.
    struct Changes {
        std::optional<QString> name;
    };
    Ptr copyWith(const Changes& changes) const {
        AlignmentSnapshot next = *this;
        if (changes.name) next.name = *changes.name;
        return make(std::move(next));
    }
};

using AlignmentSnapshotPtr = AlignmentSnapshot::Ptr;

}  // namespace brivon
