/*
 * Converts a JSON tree to a channel value by recursion: arrays and objects convert each entry in
 * turn, and scalars end the descent.
 */
#include "JsonChannelValue.h"

namespace brivon {

ui::ChannelValue channelValueOf(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        // The parser stores whole numbers without a minus sign as unsigned, so 5 comes here and -5
        // above; both leave as std::int64_t.
        return static_cast<std::int64_t>(json.get<std::uint64_t>());
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::array: {
        ui::ChannelValue::List list;
        list.reserve(json.size());
        for (const Json& entry : json) list.push_back(channelValueOf(entry));
        return list;
    }
    case Json::value_t::object: {
        ui::ChannelValue::Map map;
        for (const auto& [key, entry] : json.items()) map.emplace(QString::fromStdString(key), channelValueOf(entry));
        return map;
    }
    default:
        // Null and the remaining JSON types become a default-constructed channel value.
        return {};
    }
}

}  // namespace brivon
