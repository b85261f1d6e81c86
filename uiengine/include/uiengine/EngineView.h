#pragma once

#include <QPointer>
#include <QWidget>

namespace brivon::ui {

class UiEngine;

// The host's view of one engine: shows the engine's surface, where the app puts its views, and
// gives the surface back when it goes, so that the engine and the view may end in either order.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(UiEngine& engine, QWidget* parent = nullptr);
    ~EngineView() override;

private:
    QPointer<QWidget> surface_;
};

}  // namespace brivon::ui
