#pragma once

#include "state/Chain.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <type_traits>

class QWidget;

namespace brivon {

// The modal "Importing media…" note over a view, shown only once a job has run for 250 ms and
// closed when it ends. Neither a press outside nor Escape closes it.
class MediaProgress : public QObject {
    Q_OBJECT

public:
    static constexpr int delayMs = 250;

    explicit MediaProgress(QWidget* view);
    ~MediaProgress() override;

    // The job ended: the note goes, or never comes.
    void finish();
    // The note while it is shown.
    QDialog* dialog() const { return dialog_; }

private:
    void showNote();

    QPointer<QWidget> view_;
    QTimer timer_;
    QPointer<QDialog> dialog_;
    bool done_ = false;
};

// Runs the job with the note over the view; the future ends as the job did, after the note closed.
template <class T>
QFuture<T> withMediaProgress(QWidget* view, QFuture<T> job) {
    auto progress = std::make_shared<MediaProgress>(view);
    return state::then(job, QCoreApplication::instance(), [progress](QFuture<T> done) {
        progress->finish();
        if constexpr (std::is_void_v<T>)
            done.waitForFinished();
        else
            return done.result();
    });
}

}  // namespace brivon
