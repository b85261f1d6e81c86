/*
 * Turns a known station into its preference JSON and back. The two are not symmetric: toJson
 * leaves the pairing code out, while fromJson takes one if it is there.
 */
#include "KnownStation.h"

#include "model/JsonFields.h"

#include <algorithm>

namespace brivon {

Json KnownStation::toJson() const {
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["host"] = host.toStdString();
    json["port"] = port;
    // Unset optionals are left out rather than written as null, and an absent key reads back as
    // unset.
    if (output) json["output"] = output->toStdString();
    if (stationId) json["id"] = stationId->toStdString();
    return json;
}

KnownStation KnownStation::fromJson(const Json& json) {
    const JsonFields fields(json, "estação conhecida");
    const qint64 port = fields.optionalTruncated("port").value_or(0);
    return KnownStation{.name = fields.optionalString("name").value_or(QString()),
                        .host = fields.optionalString("host").value_or(QString()),
                        .port = int(std::clamp<qint64>(port, 0, 65535)),
                        .code = fields.optionalString("code").value_or(QString()),
                        .output = fields.optionalString("output"),
                        .stationId = fields.optionalString("id")};
}

}  // namespace brivon
