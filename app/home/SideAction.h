#pragma once

#include "settings/screen/SettingsTile.h"

#include <QColor>

namespace brivon {

// An entry of the projects screen's side panel: icon (or a view in its place) and label. A
// highlighted entry draws both in the accent colour on a tinted background; a disabled one fades.
class SideAction : public SettingsTile {
    Q_OBJECT
    Q_PROPERTY(QColor highlightColor MEMBER highlightColor_)
    Q_PROPERTY(QColor hoverColor MEMBER hoverColor_)

public:
    SideAction(const QString& icon, const QString& label, bool highlighted, std::function<void()> tap, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void colour();

    bool highlighted_;
    QColor highlightColor_;
    QColor hoverColor_;
};

}  // namespace brivon
