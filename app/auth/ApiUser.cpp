/*
 * Converts the profile between JSON and ApiUser. Reading is lenient about absence but strict about
 * types: a missing optional key takes its default, while a present value of another type, null
 * included, is refused through wrongType. The text toJsonText writes can be read back by fromJson.
 */
#include "ApiUser.h"

#include <nlohmann/json.hpp>

#include <QJsonArray>

#include <optional>
#include <stdexcept>

namespace brivon {

namespace {

[[noreturn]] void wrongType(const char* key) {
    throw std::invalid_argument(std::string("[auth] perfil com \"") + key + "\" inválido");
}

// An empty `absent` makes the key mandatory, since an undefined value then falls through to the
// isString check and throws. A JSON null is not undefined, so it throws even where a default
// exists.
QString text(const QJsonObject& json, const char* key, const std::optional<QString>& absent) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() && absent) return *absent;
    if (!value.isString()) wrongType(key);
    return value.toString();
}

bool flag(const QJsonObject& json, const char* key, bool absent) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined()) return absent;
    if (!value.isBool()) wrongType(key);
    return value.toBool();
}

}  // namespace

ApiUser ApiUser::fromJson(const QJsonObject& json) {
    QStringList providers;
    const QJsonValue list = json.value(QStringLiteral("providers"));
    // A missing list leaves providers empty; a single element that is not a string rejects the
    // whole profile.
    if (!list.isUndefined()) {
        if (!list.isArray()) wrongType("providers");
        for (const QJsonValue& provider : list.toArray()) {
            if (!provider.isString()) wrongType("providers");
            providers.append(provider.toString());
        }
    }
    return {.id = text(json, "id", std::nullopt),
            .email = text(json, "email", std::nullopt),
            .name = text(json, "name", QString()),
            .emailVerified = flag(json, "emailVerified", false),
            .locale = text(json, "locale", QStringLiteral("pt")),
            .providers = providers,
            .admin = flag(json, "admin", false),
            .marketing = flag(json, "marketing", true)};
}

QByteArray ApiUser::toJsonText() const {
    // ordered_json keeps the order of insertion, whereas QJsonObject would sort the keys.
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["email"] = email.toStdString();
    json["name"] = name.toStdString();
    json["emailVerified"] = emailVerified;
    json["locale"] = locale.toStdString();
    json["providers"] = nlohmann::ordered_json::array();
    for (const QString& provider : providers) json["providers"].push_back(provider.toStdString());
    json["admin"] = admin;
    json["marketing"] = marketing;
    return QByteArray::fromStdString(json.dump());
}

}  // namespace brivon
