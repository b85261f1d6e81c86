#pragma once

#include "model/TextPaint.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace brivon {

class ValueSlider;

namespace state {
class Container;
}

// The text of a text layer: the text itself, its font family, size, curvature, alignment, bold,
// italic and colour. Every change leaves as a whole new paint through one callback; sizes are
// clamped to what the paint may hold. The text field keeps what the user types; only a text that
// changes from elsewhere (undo, another view) replaces it.
class TextEditor : public QWidget {
    Q_OBJECT

public:
    // For the layer it was given for: a number typed into a row goes to the layer shown when its
    // edit started.
    using PaintChanged = std::function<void(const QString& layerId, std::shared_ptr<const TextPaint>)>;

    // The families offered after "Default", each written in its own face.
    static const QStringList& fontFamilies();

    TextEditor(state::Container& container, PaintChanged onChanged, QWidget* parent = nullptr);
    ~TextEditor() override;

    void setPaint(const QString& layerId, std::shared_ptr<const TextPaint> paint);

    QPlainTextEdit* textField() const { return text_; }
    QComboBox* fontBox() const { return font_; }
    ValueSlider* sizeRow() const { return size_; }
    ValueSlider* curvatureRow() const { return curvature_; }
    QToolButton* alignButton(TextAlignment align) const;
    QToolButton* boldButton() const { return bold_; }
    QToolButton* italicButton() const { return italic_; }
    QToolButton* colourButton() const { return colour_; }

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void report(const TextPaint::Changes& changes);
    // A row whose number changes the paint of the layer shown when it is given.
    void aimRow(ValueSlider& row, std::function<TextPaint::Changes(double)> change);
    void showPaint();

    PaintChanged onChanged_;
    QString layerId_;
    std::shared_ptr<const TextPaint> paint_;
    QPlainTextEdit* text_;
    QComboBox* font_;
    ValueSlider* size_;
    ValueSlider* curvature_;
    QButtonGroup* align_;
    QToolButton* bold_;
    QToolButton* italic_;
    QToolButton* colour_;
    QLabel* heading_;
    QLabel* fontLabel_;
};

}  // namespace brivon
