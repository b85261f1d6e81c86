#pragma once

#include <QString>

#include <optional>

namespace brivon {

// The text shown for a notification's body: with html, line breaks for <br> and the ends of
// paragraphs, divisions, list items and headings, "• " before list items, every other tag
// removed and the common entities decoded, at most one empty line in a row; trimmed either way.
QString plainText(const std::optional<QString>& body, bool html);

}  // namespace brivon
