#pragma once

#include <QWidget>

#include <functional>

namespace brivon {

// A dense row of a menu or sheet: highlighted under the pointer or with the focus; a click, Enter
// or Space activates it.
class ListRow : public QWidget {
    Q_OBJECT

public:
    ListRow(std::function<void()> activate, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();

    std::function<void()> activate_;
};

}  // namespace brivon
