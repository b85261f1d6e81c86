/*
 * Carries a signal into the Qt event loop over a socket pair: the handler writes a byte at one
 * end, and a notifier on the other drains it and emits requested(). The pair belongs to the
 * process and is not closed with the object, so a later object reuses it.
 */
#include "QuitSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace brivon::host {

namespace {

// The handler only writes a byte: everything else happens on the main thread.
int wakeFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (wakeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) {
        qWarning().noquote() << "[brivon] sinais de saída não instalados: sem socketpair";
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakeFds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Draining before the emit turns signals that piled up into one request; the read does not
        // block, so the loop ends once the socket is empty.
        while (::read(wakeFds[1], bytes, sizeof bytes) > 0) {
        }
        emit requested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Default handling comes back before the notifier is destroyed, so a signal after this ends
    // the process instead of writing a byte that nothing reads.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace brivon::host
