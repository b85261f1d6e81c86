/*
 * Turns a channel value into JSON by calling itself for the entries of lists and maps, so the
 * value's nesting becomes call depth. An accessor's result is dereferenced only under the case of
 * its own type.
 */
#include "ChannelJson.h"

namespace brivon::host {

Json jsonOf(const ui::ChannelValue& value) {
    using Type = ui::ChannelValue::Type;
    switch (value.type()) {
    case Type::boolean:
        return *value.asBool();
    case Type::integer:
        return *value.asInt();
    case Type::real:
        return *value.asDouble();
    case Type::string:
        return value.asString()->toStdString();
    case Type::list: {
        Json list = Json::array();
        for (const ui::ChannelValue& entry : value.list()) list.push_back(jsonOf(entry));
        return list;
    }
    case Type::map: {
        Json object = Json::object();
        for (const auto& [key, entry] : value.map()) object[key.toStdString()] = jsonOf(entry);
        return object;
    }
    // The entry stays in its container: a map with bytes under "a" becomes {"a": null}, and list
    // indexes do not shift.
    case Type::null:
    case Type::bytes:
        break;
    }
    return nullptr;
}

}  // namespace brivon::host
