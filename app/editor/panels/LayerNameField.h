#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace brivon {

class AppLocalizations;

// The layer's name on one line. Enter, or a press outside the focused field, submits the text.
// The text is seeded when another layer is shown and kept otherwise, so a rename made elsewhere
// does not replace what is being typed.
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
