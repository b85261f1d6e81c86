#pragma once

#include <stdexcept>

namespace brivon {

// No answer came: the connection failed, the time ran out, or the redirects went on too long.
class HttpFailure : public std::runtime_error {
public:
    HttpFailure(const std::string& message, bool timedOut) : std::runtime_error(message), timedOut_(timedOut) {}
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

}  // namespace brivon
