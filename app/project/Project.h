#pragma once

#include "model/Json.h"
#include "model/Scene.h"
#include "model/SharedRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace brivon {

class AppLocalizations;

// One saved scene with an identity and a name. A snapshot of what is on disk.
struct Project : SharedRecord<Project> {
    // Never changes.
    QString id;
    QString name;
    // Local time; never changes.
    QDateTime createdAt;
    // Local time of the last save.
    QDateTime updatedAt;
    ScenePtr scene;

    // id and createdAt always stay.
    struct Changes {
        std::optional<QString> name;
        ScenePtr scene;
        std::optional<QDateTime> updatedAt;
    };
    Ptr copyWith(const Changes& changes) const;

    // "version" 1, "id", "name", "createdAt", "updatedAt" and "scene", in that order.
    Json toJson() const;
    // A missing "version" reads as 0; FormatError "Projeto de versão <n> não suportado" above 1.
    // The four texts and the scene object are required (JsonTypeError); an unreadable date is a
    // FormatError; the scene reader's own errors pass through. `l10n` names unnamed outputs.
    static Ptr fromJson(const Json& json, const AppLocalizations& l10n);
};

using ProjectPtr = Project::Ptr;

}  // namespace brivon
