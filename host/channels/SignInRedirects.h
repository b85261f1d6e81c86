#pragma once

#include "uiengine/MethodChannel.h"

#include <QStringList>

#include <memory>

namespace brivon::host {

// The host's end of "app.brivon/auth": sign-in redirects handed to the program reach the app as
// "redirect" calls, one per URL, once the app has said "ready"; those that came before wait.
class SignInRedirects {
public:
    explicit SignInRedirects(const ui::Messenger& messenger);

    void open(const QStringList& redirects);

private:
    void send();

    std::unique_ptr<ui::MethodChannel> channel_;
    bool ready_ = false;
    QStringList pending_;
};

}  // namespace brivon::host
