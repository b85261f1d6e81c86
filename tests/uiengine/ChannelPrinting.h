/*
 * Makes googletest print channel values, replies and calls through their QDebug output, so that a
 * failed comparison shows their contents. The PrintTo overloads stand in brivon::ui because
 * googletest finds them by argument-dependent lookup.
 */
#pragma once

#include "uiengine/ChannelValue.h"
#include "uiengine/MethodCall.h"
#include "uiengine/MethodReply.h"

#include <QDebug>

#include <ostream>

// Readable failure messages for channel values.
namespace brivon::ui {

template <class T>
void printThroughQDebug(const T& value, std::ostream* out) {
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

inline void PrintTo(const ChannelValue& value, std::ostream* out) { printThroughQDebug(value, out); }
inline void PrintTo(const MethodReply& reply, std::ostream* out) { printThroughQDebug(reply, out); }
inline void PrintTo(const MethodCall& call, std::ostream* out) {
    *out << call.method.toStdString() << " ";
    printThroughQDebug(call.arguments, out);
}

}  // namespace brivon::ui
