#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

namespace brivon::host {

// One running instance per user. The first launch takes a lock and listens on a local socket in
// the user's runtime folder (reachable by this user only); a later launch hands its file paths to
// it over that socket and ends. Connections from another user are refused.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; by default the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        // A running instance took the paths: this process ends with success.
        handedOver,
        // This process runs: as the running instance, reporting later launches through
        // `launched`, whenever it could take that place.
        runHere,
        // A running instance keeps its place but never confirmed the paths: this process ends
        // with a failure.
        failed,
    };

    // Hands the paths to the running instance, or takes its place when there is none or it is
    // ending. Blocks for some seconds at most while the running instance starts up or ends.
    Outcome forwardToRunning(const QStringList& paths);
    bool isListening() const { return server_ && server_->isListening(); }

signals:
    // Another launch of the application, with the paths it was given.
    void launched(const QStringList& paths);

private:
    enum class Delivery { noConnection, unconfirmed, confirmed };

    Delivery deliver(const QStringList& paths) const;
    void listen();
    void accept();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace brivon::host
