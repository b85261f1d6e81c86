#pragma once

#include "ReferencePhoto.h"
#include "SharedRecord.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace brivon {

// One output, usually one projector. Layer geometry is normalised to its resolution.
struct OutputDef : SharedRecord<OutputDef> {
    QString id;
    QString name;
    // Pixels.
    QSizeF resolution;
    std::optional<ReferencePhoto> reference;

    // Width / height; 1 for an output without a positive height, so callers never divide by zero.
    double aspectRatio() const;

    // The id stays; clearReference wins over a reference given with it; a resolution that is not
    // finite keeps the old one.
    struct Changes {
        std::optional<QString> name;
        std::optional<QSizeF> resolution;
        std::optional<ReferencePhoto> reference;
        bool clearReference = false;
    };
    Ptr copyWith(const Changes& changes) const;
};

using OutputDefPtr = OutputDef::Ptr;

}  // namespace brivon
