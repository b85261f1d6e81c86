/*
 * Turns a flat map of settings into INI text in memory. Entries are first grouped by section; then
 * each key goes through one escaper and each value through two steps, a text form chosen by type
 * and then the escaping and quoting of that text. The second step recognises binary values by the
 * prefix the first one wrote, so these prefixes must change together.
 */
#include "IniEncoding.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace brivon {

namespace {

const char iniHexDigits[] = "0123456789ABCDEF";

// Works on UTF-16 units, so a character beyond U+FFFF comes out as two "%U" groups. Section names
// pass through here too.
void appendIniKey(const QString& key, QByteArray& out) {
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += iniHexDigits[ch / 16];
            out += iniHexDigits[ch % 16];
        } else {
            out += "%U";
            char digits[4];
            // Fills the four digits from the right, so leading zeros are kept: U+20AC gives
            // "%U20AC".
            for (int i = 3; i >= 0; --i, ch >>= 4) digits[i] = iniHexDigits[ch % 16];
            out.append(digits, 4);
        }
    }
}

// A value as one text; QSettings reads each form back into the type it came from.
QString iniValueText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Latin-1 maps each byte to one character of the same value: byte 0xE9 becomes U+00E9,
        // which appendIniText then writes as "\xe9" and not as UTF-8.
        return QStringLiteral("@ByteArray(") + QLatin1StringView(bytes) + u')';
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        // A leading "@" is doubled so that a plain text can't pass for a typed form: "@Size(1 2)"
        // is written "@@Size(1 2)". This also keeps such texts out of the binary branch of
        // appendIniText.
        if (text.startsWith(u'@')) text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            // The stream layout depends on the version, so these must stay the ones QSettings uses
            // to read each form back.
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1StringView(dateTime ? "@DateTime(" : "@Variant(") + QLatin1StringView(bytes) + u')';
    }
    }
}

void appendIniText(const QString& text, QByteArray& out) {
    // The "@" forms carry bytes, one per character, escaped beyond ASCII; texts are UTF-8.
    const bool binary = text.startsWith(QLatin1StringView("@ByteArray(")) || text.startsWith(QLatin1StringView("@Variant(")) ||
                        text.startsWith(QLatin1StringView("@DateTime("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        // A hex escape has no fixed length, so a hex digit right after one would be read as part
        // of it. U+0001 followed by "ab" becomes "\x1\x61\x62": the flag stays set through the run
        // of digits, as each new escape has the same problem.
        if (escapeNextIfDigit && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && binary)) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (ch >= 0x7F) {
                // A surrogate pair is one character.
                const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
                out += QStringView(text).sliced(i, length).toUtf8();
                // Skips the low surrogate already written with its pair; a single unit adds
                // nothing.
                i += length - 1;
            } else {
                out += char(ch);
            }
        }
    }
    // The buffer already holds the key and any earlier list items, so only the part from `start`
    // is tested and quoted. The size check comes first because an empty text has no character at
    // `start`; it is written as nothing, without quotes.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendIniValue(const QVariant& value, QByteArray& out) {
    const int type = value.metaType().id();
    // A list of one reads back as a text: it goes as a "@Variant".
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        // Without this an empty list would leave nothing after "=", which reads as an empty text.
        if (items.isEmpty()) {
            out += "@Invalid()";
            return;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0) out += ", ";
            // Each item is escaped and quoted by itself, so a comma inside one stays within its
            // quotes and apart from the ", " between items: "a,b" and "c" give "a,b" in quotes,
            // then a bare c.
            appendIniText(iniValueText(items.at(i)), out);
        }
        return;
    }
    appendIniText(iniValueText(value), out);
}

}  // namespace

QByteArray encodeIni(const QMap<QString, QVariant>& values) {
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Only the first slash splits: "a/b/c" goes to section "a" with the key "b/c", written
        // "b\c".
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()][it.key()] = it.value();
        else
            sections[it.key().left(slash)][it.key().mid(slash + 1)] = it.value();
    }
    QByteArray out;
    // QMap iterates in key order, so the same values give the same bytes, and the section with the
    // empty name comes first.
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        QByteArray name;
        appendIniKey(section.key(), name);
        // The empty name stands for keys without a section. A section really called "general", in
        // any case, needs the "%" form, or its keys would merge with those.
        if (name.isEmpty())
            name = "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            name = "[%General]";
        else
            name = '[' + name + ']';
        if (!out.isEmpty()) out += '\n';
        out += name + '\n';
        for (auto entry = section->constBegin(); entry != section->constEnd(); ++entry) {
            appendIniKey(entry.key(), out);
            out += '=';
            appendIniValue(entry.value(), out);
            out += '\n';
        }
    }
    return out;
}

}  // namespace brivon
