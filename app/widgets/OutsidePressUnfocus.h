#pragma once

#include <QObject>

class QWidget;

namespace brivon {

// While the field has the focus, a press anywhere outside it takes the focus away (which is when
// fields submit what was typed). Owned by the field.
class OutsidePressUnfocus : public QObject {
    Q_OBJECT

public:
    explicit OutsidePressUnfocus(QWidget* field);
    ~OutsidePressUnfocus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* field_;
    bool watching_ = false;
};

}  // namespace brivon
