#pragma once

#include "uiengine/ChannelValue.h"

#include <QString>

#include <stdexcept>
#include <variant>

namespace brivon::ui {

// A failed call: a short code for callers to act on, a message for developers, and any details.
struct MethodError {
    QString code;
    QString message;
    ChannelValue details;

    bool operator==(const MethodError&) const = default;
};

// The answer to one method call: a value, an error, or "not implemented" (the other side has
// no handler for the channel, or its handler does not know the method).
class MethodReply {
public:
    static MethodReply success(ChannelValue value = {}) { return MethodReply(std::move(value)); }
    static MethodReply failure(MethodError error) { return MethodReply(std::move(error)); }
    static MethodReply failure(QString code, QString message = {}, ChannelValue details = {}) {
        return failure(MethodError{std::move(code), std::move(message), std::move(details)});
    }
    static MethodReply notImplemented() { return MethodReply(NotImplemented{}); }

    bool isSuccess() const { return std::holds_alternative<ChannelValue>(outcome_); }
    bool isError() const { return std::holds_alternative<MethodError>(outcome_); }
    bool isNotImplemented() const { return std::holds_alternative<NotImplemented>(outcome_); }

    // Null unless this is a success.
    const ChannelValue& value() const;
    // Empty unless this is an error.
    const MethodError& error() const;

    bool operator==(const MethodReply&) const = default;

private:
    struct NotImplemented {
        bool operator==(const NotImplemented&) const = default;
    };
    template <class T>
    explicit MethodReply(T outcome) : outcome_(std::move(outcome)) {}

    std::variant<ChannelValue, MethodError, NotImplemented> outcome_;
};

// The error reply of a call, as the future of invokeMethod fails with it. A handler may throw it
// to answer with that error.
class MethodCallFailed : public std::runtime_error {
public:
    MethodCallFailed(const QString& channel, const QString& method, MethodError error);
    explicit MethodCallFailed(MethodError error) : MethodCallFailed({}, {}, std::move(error)) {}
    const MethodError& error() const { return error_; }

private:
    MethodError error_;
};

// The not-implemented reply of a call, as the future of invokeMethod fails with it. A handler may
// throw it to answer not-implemented.
class MethodNotImplemented : public std::runtime_error {
public:
    MethodNotImplemented(const QString& channel, const QString& method);
};

QDebug operator<<(QDebug debug, const MethodReply& reply);

}  // namespace brivon::ui
