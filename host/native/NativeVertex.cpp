/*
 * Reads outline points from JSON in either of two forms, trying the bare point first and the keyed
 * object second.
 */
#include "NativeVertex.h"

#include "NativeJson.h"

namespace brivon {

std::optional<NativeVertex> NativeVertex::read(const Json& entry) {
    if (const std::optional<QPointF> point = NativeJson::pointOf(entry)) return NativeVertex{.p = *point};
    const NativeJson fields(entry);
    const Json* x = fields.find("x");
    const Json* y = fields.find("y");
    if (!x || !y) return std::nullopt;
    const std::optional<double> px = NativeJson::numberOf(*x);
    const std::optional<double> py = NativeJson::numberOf(*y);
    if (!px || !py) return std::nullopt;
    // A missing handle, or one that is not a point, leaves only that handle empty; the vertex is
    // still kept.
    const auto handle = [&fields](const char* key) -> std::optional<QPointF> {
        const Json* value = fields.find(key);
        return value ? NativeJson::pointOf(*value) : std::nullopt;
    };
    return NativeVertex{.p = QPointF(*px, *py), .inH = handle("in"), .outH = handle("out")};
}

std::vector<NativeVertex> NativeVertex::readList(const Json& value) {
    if (!value.is_array()) return {};
    std::vector<NativeVertex> vertices;
    // Room for the most there can be: unreadable entries are dropped, so of three with a bad
    // second, the third lands at index 1.
    vertices.reserve(value.size());
    for (const Json& entry : value)
        if (std::optional<NativeVertex> vertex = read(entry)) vertices.push_back(*vertex);
    return vertices;
}

}  // namespace brivon
