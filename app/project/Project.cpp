/*
 * Turns a project into its JSON document and back, and derives changed snapshots from existing
 * ones. Reading stops at the first bad field by throwing, so no half-filled project gets out.
 */
#include "Project.h"

#include "model/IsoDateTime.h"
#include "model/FormatError.h"
#include "model/JsonFields.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"

namespace brivon {

namespace {

QDateTime dateField(const JsonFields& fields, const char* key) {
    const QString text = fields.string(key);
    const std::optional<QDateTime> time = parseIsoDateTime(text);
    // Both texts go into one arg() call, so a "%1" inside the unreadable date is not substituted
    // again.
    if (!time) throw FormatError(QStringLiteral("[project] data inválida em \"%1\": %2").arg(QString::fromLatin1(key), text));
    return *time;
}

}  // namespace

Project::Ptr Project::copyWith(const Changes& changes) const {
    Project next = *this;
    if (changes.name) next.name = *changes.name;
    // A null scene means unchanged, so a copy cannot drop its scene; an empty name, by contrast,
    // does replace the old one.
    if (changes.scene) next.scene = changes.scene;
    if (changes.updatedAt) next.updatedAt = *changes.updatedAt;
    return make(std::move(next));
}

Json Project::toJson() const {
    Json json = Json::object();
    json["version"] = 1;
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["createdAt"] = isoLocalText(createdAt).toStdString();
    json["updatedAt"] = isoLocalText(updatedAt).toStdString();
    // Qualified because the member toJson hides the free function; the scene must not be null
    // here.
    json["scene"] = brivon::toJson(*scene);
    return json;
}

Project::Ptr Project::fromJson(const Json& json, const AppLocalizations& l10n) {
    const JsonFields fields(json, "projeto");
    const qint64 version = fields.has("version") ? fields.integer("version") : 0;
    // Checked before the other fields, so a version 2 document reports its version rather than a
    // field it lacks; 0 and 1 read alike.
    if (version > 1) throw FormatError(QStringLiteral("Projeto de versão %1 não suportado").arg(version));
    Project project;
    project.id = fields.string("id");
    project.name = fields.string("name");
    project.createdAt = dateField(fields, "createdAt");
    project.updatedAt = dateField(fields, "updatedAt");
    const Json& scene = fields.required("scene");
    if (!scene.is_object()) throw JsonTypeError(QStringLiteral("[project] \"scene\" não é um objeto"));
    project.scene = sceneFromJson(scene, l10n);
    return make(std::move(project));
}

}  // namespace brivon
