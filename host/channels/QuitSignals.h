#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace brivon::host {

// SIGTERM (a logout) and SIGINT, turned into a signal on the main thread, so that quitting by
// either goes the same way as closing the main window.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void requested();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace brivon::host
