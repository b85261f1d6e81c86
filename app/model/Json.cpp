#include "Json.h"

namespace brivon {

QByteArray encodeJson(const Json& value, JsonStyle style) {
    const int indent = style == JsonStyle::indented ? 2 : -1;
    // Strings built from QString are valid UTF-8; replacing keeps a stray byte from throwing.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Json decodeJson(QByteArrayView text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw JsonTypeError(QStringLiteral("[model] JSON inválido: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace brivon
