#pragma once

#include <functional>
#include <memory>

namespace brivon::host {

// Whether the program may listen to the machine's audio inputs.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    // Answers on the main thread, possibly after asking the user.
    virtual void request(std::function<void(bool granted)> answer) = 0;
};

// Linux with Qt 6.4 has no microphone permission to ask for: every request is granted.
class SystemMicrophonePermission : public MicrophonePermission {
public:
    void request(std::function<void(bool granted)> answer) override { answer(true); }
};

}  // namespace brivon::host
