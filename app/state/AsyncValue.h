#pragma once

#include <exception>
#include <optional>
#include <stdexcept>

namespace brivon::state {

// The state of an asynchronous value: loading, a value or an error. While it reloads it keeps
// the last value it had.
template <class T>
class AsyncValue {
public:
    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(true, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(false, std::move(value), nullptr); }
    static AsyncValue failure(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(false, std::move(previous), error);
    }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return static_cast<bool>(error_); }
    std::exception_ptr error() const { return error_; }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }

    // The value; rethrows the error when there is one, and fails while loading with none.
    const T& value() const {
        if (error_) std::rethrow_exception(error_);
        if (!value_) throw std::logic_error("[state] valor assíncrono ainda carregando");
        return *value_;
    }

private:
    AsyncValue(bool loading, std::optional<T> value, std::exception_ptr error)
        : loading_(loading), value_(std::move(value)), error_(error) {}

    bool loading_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace brivon::state
