#pragma once

#include "model/OutputState.h"

#include <QFuture>
#include <QWidget>

#include <memory>

namespace brivon {

class OutputChannel;
class OutputView;
class VideoPool;

namespace state {
class Container;
}

// An output window's app: the last output state received on the output channel, drawn in a
// black box filling the window, with videos from its own pool, all muted. After "dispose" it
// shows the empty state, has no players and ignores further states.
class OutputApp : public QWidget {
    Q_OBJECT

public:
    explicit OutputApp(state::Container& container, QWidget* parent = nullptr);
    ~OutputApp() override;

    state::Container& container() const { return container_; }
    const OutputStatePtr& current() const { return current_; }
    bool isDisposed() const { return disposed_; }
    const VideoPool& videoPool() const { return *pool_; }
    OutputView& view() const { return *view_; }

private:
    void showState(OutputStatePtr state);
    QFuture<void> dispose();

    state::Container& container_;
    std::unique_ptr<VideoPool> pool_;
    OutputView* view_;
    OutputStatePtr current_;
    bool disposed_ = false;
    std::unique_ptr<OutputChannel> channel_;
};

}  // namespace brivon
