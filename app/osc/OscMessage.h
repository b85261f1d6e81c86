#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace brivon {

// One received OSC message. Integers of both widths are kept as 64-bit values.
struct OscMessage {
    using None = std::monostate;
    using Arg = std::variant<None, std::int64_t, double, QString, bool, QByteArray>;

    QString address;
    std::vector<Arg> args;

    // The address and the arguments' text forms, one blank apart.
    QString text() const;
    // The argument as a number: integers and reals as themselves, true 1, false 0, a text when it
    // reads as a decimal number; none otherwise and past the arguments.
    std::optional<double> numberAt(std::size_t index) const;

    static QString argText(const Arg& arg);
};

}  // namespace brivon
