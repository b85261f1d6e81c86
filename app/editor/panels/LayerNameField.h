#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace brivon {

class AppLocalizations;
class FieldEdit;

// The layer's name on one line. Enter, or a press outside the focused field, submits the text to
// the layer it was typed for. The field shows the layer's current name (a rename elsewhere, an
// undo) except while it has the focus, where typing is never disturbed (FieldEdit).
class LayerNameField : public QWidget {
    Q_OBJECT

public:
    explicit LayerNameField(std::function<void(const QString& layerId, const QString& text)> onSubmit,
                            QWidget* parent = nullptr);
    ~LayerNameField() override;

    // The layer's id and the name it shows.
    void show(const QString& layerId, const QString& displayName);
    void retranslate(const AppLocalizations& l10n);

    QLineEdit* field() const { return field_; }

private:
    void showName();

    std::function<void(const QString&, const QString&)> onSubmit_;
    QString layerId_;
    QString name_;
    // The layer the text being typed is for.
    QString editedId_;
    FieldEdit* edit_ = nullptr;
    QLabel* label_;
    QLineEdit* field_;
};

}  // namespace brivon
