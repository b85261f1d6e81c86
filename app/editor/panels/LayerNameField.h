#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace brivon {

class AppLocalizations;

// The layer's name on one line. Enter, or a press outside the focused field, submits the text.
// The field shows the layer's current name (a rename elsewhere, an undo) except while text typed
// into it is not yet submitted: that text is never replaced by the same layer's name.
class LayerNameField : public QWidget {
    Q_OBJECT

public:
    explicit LayerNameField(std::function<void(const QString& layerId, const QString& text)> onSubmit,
                            QWidget* parent = nullptr);

    // The layer's id and the name it shows.
    void show(const QString& layerId, const QString& displayName);
    void retranslate(const AppLocalizations& l10n);

    QLineEdit* field() const { return field_; }

private:
    std::function<void(const QString&, const QString&)> onSubmit_;
    QString layerId_;
    QLabel* label_;
    QLineEdit* field_;
};

}  // namespace brivon
