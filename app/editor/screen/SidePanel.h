#pragma once

#include <QFrame>

namespace brivon {

// A side column of the wide editor layout: its panel at exactly the given width on the panel
// surface colour.
class SidePanel : public QFrame {
    Q_OBJECT

public:
    SidePanel(double width, QWidget* parent);

    // The panel, made with this column as its parent.
    void setPanel(QWidget* panel);

    void setPanelWidth(double width);
    QWidget* panel() const { return panel_; }

private:
    QWidget* panel_ = nullptr;
};

}  // namespace brivon
