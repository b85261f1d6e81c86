#pragma once

#include "net/FoundStation.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class NetOutputs;

// One press of "Open" on a station: the remembered code or one the user types, one retry at
// another address when the station did not answer, and one new code after a refused one. A
// remembered code only ever goes to the host it was remembered for: a station found again under
// the same name on another host gets a code the user has just typed. Lives as a child of its
// view; destroyed with it, it reports nothing more.
class StationOpenAttempt : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<NetOutputs> outputs;
        // The stations discovery sees now.
        std::function<std::vector<FoundStation>()> discovered;
        // Asks the user for a station's code; none when cancelled.
        std::function<QFuture<std::optional<QString>>(const FoundStation& station)> askCode;
        // The view still shows: prompts and results need it.
        std::function<bool()> shown;
    };

    StationOpenAttempt(Services services, QString outputId, FoundStation station, QObject* parent);

    // Begins; deletes itself once it has finished or given up.
    void start();

signals:
    // The connection is being made (step after the code is known).
    void connecting();
    // None on success, else the error code. Not emitted when no code was given.
    void finished(const std::optional<QString>& result);

private:
    void connectWith(const QString& code);
    void retryElsewhere(const std::optional<QString>& result);
    void askAgain(const std::optional<QString>& result);
    void end(const std::optional<QString>& result);
    // Calls `then` with a typed code, or ends with `otherwise` when none comes.
    void ask(const FoundStation& station, std::function<void(const QString&)> then, std::optional<QString> otherwise,
             bool reportOtherwise);
    void dial(const FoundStation& station, const QString& code, std::function<void(const std::optional<QString>&)> then);
    FoundStation retryTarget() const;

    Services services_;
    QString outputId_;
    FoundStation station_;
    QString code_;
    // The code was typed in this attempt (else it was remembered for the station's host).
    bool typed_ = false;
};

}  // namespace brivon
