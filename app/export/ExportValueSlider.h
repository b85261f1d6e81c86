#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QSlider;

namespace brivon {

// A labelled slider for one number of the export form, its value written beside the label with a
// unit and a fixed number of decimals. Stands in for the editor panels' value slider.
class ExportValueSlider : public QWidget {
    Q_OBJECT

public:
    ExportValueSlider(int decimals, QString unit, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const;
    // Moves the handle without announcing a change.
    void setRange(double minimum, double maximum);
    void setValue(double value);
    double value() const;
    double maximum() const { return maximum_; }

signals:
    // Only for the user's changes.
    void valueChanged(double value);

private:
    void showValue();
    double step() const;

    int decimals_;
    QString unit_;
    double minimum_ = 0;
    double maximum_ = 1;
    QLabel* label_;
    QLabel* value_;
    QSlider* slider_;
};

}  // namespace brivon
