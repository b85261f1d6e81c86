/*
 * Turns a body into display text by a fixed series of replacements, or just trims it when html is
 * false. For example, "<ul><li>A</li><li>B</li></ul>" becomes "• A", a line break and "• B".
 */
#include "PlainText.h"

#include <QRegularExpression>

namespace brivon {

QString plainText(const std::optional<QString>& body, bool html) {
    if (!body) return {};
    QString text = *body;
    if (html) {
        static const QRegularExpression lineBreak(QStringLiteral("<\\s*br\\s*/?\\s*>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression blockEnd(QStringLiteral("</\\s*(p|div|li|h[1-6])\\s*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression listItem(QStringLiteral("<\\s*li[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
        static const QRegularExpression blankRun(QStringLiteral("\\n{3,}"));
        // Breaks, block ends and list items go first, because the general tag removal below would
        // delete them without a trace.
        text.replace(lineBreak, QStringLiteral("\n"));
        text.replace(blockEnd, QStringLiteral("\n"));
        text.replace(listItem, QStringLiteral("• "));
        text.remove(tag);
        text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        // Entities are decoded after tags are removed, so "&lt;b&gt;" survives as the visible text
        // "<b>".
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&#39;"), QLatin1String("'"));
        // Runs late to catch newlines from both source and tags: four <br> in a row leave two.
        text.replace(blankRun, QStringLiteral("\n\n"));
    }
    return text.trimmed();
}

}  // namespace brivon
