#pragma once

#include <QPushButton>
#include <QString>

namespace brivon {

class PressAndHold;

// One output in the tabs: its connection dot and name. A tap selects it; a long press, a right
// click or the menu key asks for its menu instead.
class OutputChip : public QPushButton {
    Q_OBJECT

public:
    OutputChip(QString outputId, const QString& name, QWidget* parent);

    const QString& outputId() const { return outputId_; }
    void setConnected(bool connected);
    void setSelected(bool selected);

signals:
    void selectRequested();
    void menuRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString outputId_;
    PressAndHold* hold_;
};

}  // namespace brivon
