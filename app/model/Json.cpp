#include "Json.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace brivon {

namespace {

bool isNonFiniteNumber(const Json& value) {
    return value.is_number_float() && !std::isfinite(value.get<double>());
}

// Walks with a stack of its own: values that are built, not read, have no depth limit.
bool holdsNonFinite(const Json& value) {
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json& next = *pending.back();
        pending.pop_back();
        if (isNonFiniteNumber(next)) return true;
        if (next.is_structured())
            for (const Json& child : next) pending.push_back(&child);
    }
    return false;
}

// "/mappings/0/opacity: nan", for the message; walked again only once a number was found.
QString firstNonFinite(const Json& value) {
    std::vector<std::pair<const Json*, std::string>> pending{{&value, std::string()}};
    while (!pending.empty()) {
        auto [next, path] = std::move(pending.back());
        pending.pop_back();
        if (isNonFiniteNumber(*next))
            return QStringLiteral("%1: %2").arg(QString::fromStdString(path.empty() ? "/" : path)).arg(next->get<double>());
        if (next->is_object())
            for (auto it = next->begin(); it != next->end(); ++it) pending.emplace_back(&*it, path + '/' + it.key());
        else if (next->is_array())
            for (std::size_t i = 0; i < next->size(); ++i) pending.emplace_back(&(*next)[i], path + '/' + std::to_string(i));
    }
    return {};
}

bool opensContainer(Json::parse_event_t event) {
    return event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
}

}  // namespace

QByteArray encodeJson(const Json& value, JsonStyle style, NonFinite nonFinite) {
    if (nonFinite == NonFinite::refuse && holdsNonFinite(value))
        throw NonFiniteNumberError(QStringLiteral("[model] número não finito não cabe no JSON, em ") + firstNonFinite(value));
    const int indent = style == JsonStyle::indented ? 2 : -1;
    // Strings built from QString are valid UTF-8; replacing keeps a stray byte from throwing.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Json decodeJson(QByteArrayView text) {
    // The parser itself keeps its own stack; the depth is checked as each list or object opens,
    // so no too deep value is ever built.
    const Json::parser_callback_t depthCheck = [](int depth, Json::parse_event_t event, Json&) {
        if (opensContainer(event) && depth >= maxJsonDepth)
            throw JsonTypeError(QStringLiteral("[model] JSON aninhado além de %1 níveis").arg(maxJsonDepth));
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), depthCheck);
    } catch (const Json::exception& error) {
        throw JsonTypeError(QStringLiteral("[model] JSON inválido: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace brivon
