/*
 * Gives an OSC message two readings: one line of text for people, and a number for the argument at
 * an index. Both go by the type the argument's variant holds, and neither changes the message.
 */
#include "OscMessage.h"

#include <QLocale>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>

namespace brivon {

namespace {

// The shortest text that reads back to the same value: a value a 32-bit float holds exactly (every
// "f" argument) is printed as that float, so 0.9f reads "0.9" and not its 17 double digits.
QString shortestReal(double value) {
    // The shortest form of a float or double fits well within 64 characters, so the result's error
    // code is not looked at.
    std::array<char, 64> buffer{};
    const float single = static_cast<float>(value);
    // NaN never equals itself, so it needs its own test to count as single. The double 0.1 differs
    // from 0.1f widened (0.10000000149...), so it takes the double branch and still reads "0.1".
    const bool isSingle = std::isnan(value) || static_cast<double>(single) == value;
    const std::to_chars_result written = isSingle ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), single)
                                                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero; the length comes from the end pointer.
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

}  // namespace

QString OscMessage::argText(const Arg& arg) {
    struct Visitor {
        QString operator()(None) const { return QStringLiteral("null"); }
        QString operator()(std::int64_t value) const { return QString::number(value); }
        QString operator()(double value) const { return shortestReal(value); }
        QString operator()(const QString& value) const { return value; }
        QString operator()(bool value) const { return value ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(const QByteArray& value) const { return QStringLiteral("<%1 bytes>").arg(value.size()); }
    };
    return std::visit(Visitor{}, arg);
}

QString OscMessage::text() const {
    QStringList parts{address};
    for (const Arg& arg : args) parts.append(argText(arg));
    // An empty last argument would leave a blank at the end: "/a" with 1 and "" joins to "/a 1 "
    // and is returned as "/a 1".
    return parts.join(QLatin1Char(' ')).trimmed();
}

std::optional<double> OscMessage::numberAt(std::size_t index) const {
    if (index >= args.size()) return std::nullopt;
    const Arg& arg = args[index];
    if (const auto* i = std::get_if<std::int64_t>(&arg)) return static_cast<double>(*i);
    // NaN and infinity pass through unchanged, so a caller that needs a finite number must check
    // for it.
    if (const auto* d = std::get_if<double>(&arg)) return *d;
    if (const auto* b = std::get_if<bool>(&arg)) return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<QString>(&arg)) {
        bool ok = false;
        // The C locale keeps "0.5" readable on systems whose decimal sign is a comma; an empty
        // text fails and gives none.
        const double value = QLocale::c().toDouble(s->trimmed(), &ok);
        if (ok) return value;
    }
    return std::nullopt;
}

}  // namespace brivon
