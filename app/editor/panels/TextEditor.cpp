/*
 * Edits the paint of one text layer. setPaint() takes the layer's id and paint, showPaint() copies
 * the paint into the controls, and report() sends a copy with one change to the callback. The
 * editor does not alter the paint itself: a new one counts only once the owner hands it back
 * through setPaint(). The two sliders go through aimRow(), because an edit there can outlast the
 * layer it began on. Until the first setPaint() there is no paint and nothing is reported.
 */
#include "TextEditor.h"

#include "widgets/ColourDot.h"
#include "widgets/PlainTextField.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/ValueSlider.h"
#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "render/RenderContext.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

constexpr int familyPixels = 16;
constexpr int minLines = 2;
constexpr int maxLines = 5;
constexpr int iconSize = 18;
constexpr int dotSize = 18;

// A checkable button flips itself when clicked, before the paint has changed; showPaint() then
// sets it to what the paint says.
QToolButton* iconToggle(const QString& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setIcon(brivonIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(36, 36);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #2C2D33; border-radius: 8px; }"
                                         "QToolButton:checked { background-color: #153A49; border-color: #42C8F5; }"));
    return button;
}


}  // namespace

// The names serve both as the visible items and as the data stored in the paint, so they must
// match the names of the registered font families.
const QStringList& TextEditor::fontFamilies() {
    static const QStringList families{QStringLiteral("Montserrat"), QStringLiteral("Oswald"),
                                      QStringLiteral("Playfair Display"), QStringLiteral("Lobster"),
                                      QStringLiteral("Pacifico"), QStringLiteral("Bebas Neue"),
                                      QStringLiteral("Anton"), QStringLiteral("Dancing Script")};
    return families;
}

TextEditor::TextEditor(state::Container& container, PaintChanged onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    // The families the application carries are registered with the render context.
    container.read(renderContextProvider);

    heading_ = new QLabel(this);
    heading_->setProperty("textStyle", QStringLiteral("secondary"));

    text_ = new PlainTextField(this);
    // Tab moves on to the next control instead of entering a tab character in the text.
    text_->setTabChangesFocus(true);
    const int line = text_->fontMetrics().lineSpacing();
    // Room around the lines: the frame and 8 pixels on both sides, plus 4. With a frame width of 1
    // that is 2 * 9 + 4 = 22, so lines of 20 pixels give a field between 62 and 122 pixels high.
    const int frame = 2 * (text_->frameWidth() + 8) + 4;
    text_->setMinimumHeight(minLines * line + frame);
    text_->setMaximumHeight(maxLines * line + frame);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        // Compared with the paint first, so a field that already agrees with it sends no change.
        if (paint_ && text_->toPlainText() != paint_->text) report({.text = text_->toPlainText()});
    });

    fontLabel_ = new QLabel(this);
    fontLabel_->setProperty("textStyle", QStringLiteral("caption"));
    font_ = new QComboBox(this);
    WheelOnlyWithFocus::install(font_);
    // This delegate honours the FontRole set below, which is how each family gets drawn in its own
    // face.
    font_->setItemDelegate(new QStyledItemDelegate(font_));
    // Row 0 is the default font. Its text is filled in by retranslate(), and its empty data marks
    // it for the handler below; showPaint() relies on it staying first.
    font_->addItem(QString(), QString());
    for (const QString& family : fontFamilies()) {
        font_->addItem(family, family);
        QFont face(family);
        face.setPixelSize(familyPixels);
        font_->setItemData(font_->count() - 1, face, Qt::FontRole);
    }
    // activated comes only from the user's choice, not from setCurrentIndex() in showPaint().
    connect(font_, &QComboBox::activated, this, [this](int index) {
        const QString family = font_->itemData(index).toString();
        // Going back to the default is a flag of its own, not a family with an empty name.
        if (family.isEmpty())
            report({.clearFont = true});
        else
            report({.fontFamily = family});
    });

    size_ = new ValueSlider({.min = 2, .max = 60, .unit = QStringLiteral("%"), .decimals = 0}, 20, {}, nullptr, this);
    // The row counts in percent and the paint in fractions: 20 becomes 0.2, while 250 would become
    // 2.5 and is held at 2.0.
    aimRow(*size_, [](double x) { return TextPaint::Changes{.size = std::clamp(x / 100.0, 0.01, 2.0)}; });
    curvature_ = new ValueSlider({.min = -180, .max = 180, .unit = QStringLiteral("°"), .decimals = 0}, 0, {}, nullptr, this);
    // The limits here are wider than the slider's own range: 180 passes unchanged, and 400 would
    // be held at 350.
    aimRow(*curvature_, [](double x) { return TextPaint::Changes{.arc = std::clamp(x, -350.0, 350.0)}; });

    align_ = new QButtonGroup(this);
    align_->setExclusive(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    const std::pair<TextAlignment, QString> alignments[] = {{TextAlignment::left, QStringLiteral("align-left")},
                                                            {TextAlignment::center, QStringLiteral("align-center")},
                                                            {TextAlignment::right, QStringLiteral("align-right")}};
    for (const auto& [align, icon] : alignments) {
        QToolButton* button = iconToggle(icon, this);
        // The enum value is the button's id, used again by idClicked, alignButton() and
        // showPaint().
        align_->addButton(button, static_cast<int>(align));
        row->addWidget(button);
    }
    connect(align_, &QButtonGroup::idClicked, this, [this](int id) { report({.align = static_cast<TextAlignment>(id)}); });
    row->addSpacing(8);
    bold_ = iconToggle(QStringLiteral("bold"), this);
    italic_ = iconToggle(QStringLiteral("italic"), this);
    connect(bold_, &QToolButton::clicked, this, [this] {
        // Toggles the paint's value, not the button's: with a paint that is not bold, a click
        // reports bold as true whatever the button shows.
        if (paint_) report({.bold = !paint_->bold});
    });
    connect(italic_, &QToolButton::clicked, this, [this] {
        if (paint_) report({.italic = !paint_->italic});
    });
    row->addWidget(bold_);
    row->addWidget(italic_);
    row->addStretch();
    colour_ = new QToolButton(this);
    colour_->setAutoRaise(true);
    colour_->setIconSize(QSize(dotSize, dotSize));
    colour_->setFixedSize(36, 36);
    connect(colour_, &QToolButton::clicked, this, [this] {
        if (!paint_) return;
        // Copied before the sheet opens, because layerId_ may change before the sheet returns.
        const QString layerId = layerId_;
        const std::optional<QRgb> chosen = showColorPickerSheet(this, paint_->argb);
        // A colour picked for a layer no longer shown is not applied to the one shown now.
        if (chosen && layerId_ == layerId) report({.argb = *chosen});
    });
    row->addWidget(colour_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading_);
    column->addWidget(text_);
    column->addWidget(fontLabel_);
    column->addWidget(font_);
    column->addWidget(size_);
    column->addWidget(curvature_);
    column->addLayout(row);
    // Comes last because it touches nearly all the controls made above.
    retranslate();
}

TextEditor::~TextEditor() = default;

// The constructor adds a button for left, center and right, so for these three the result is not
// null and retranslate() uses it unchecked.
QToolButton* TextEditor::alignButton(TextAlignment align) const {
    return qobject_cast<QToolButton*>(align_->button(static_cast<int>(align)));
}

// Wraps a row's conversion from number to change into a target that the slider asks for. The outer
// function runs when a target is needed and fixes the layer and paint of that moment; the inner
// one runs for the numbers that follow.
void TextEditor::aimRow(ValueSlider& row, std::function<TextPaint::Changes(double)> change) {
    row.aimWith([this, change = std::move(change)] {
        // The layer's paint as shown now, or as it was when the edit started once another layer
        // is shown.
        return ValueSlider::Target{layerId_, [this, change, id = layerId_, then = paint_](double x) {
                                       if (id != layerId_) {
                                           // Builds on the paint captured for that layer, as
                                           // paint_ now belongs to another one. If an edit starts
                                           // at size 20 on layer A and B is shown before 30
                                           // arrives, A gets its own paint with size 0.3 and B is
                                           // untouched. The controls are not refreshed, since they
                                           // show B.
                                           if (then) onChanged_(id, then->copyWith(change(x)));
                                           return;
                                       }
                                       report(change(x));
                                   }};
    });
}

// The callback may call setPaint() before it returns, so showPaint() reads whichever paint is
// current afterwards. The text field is not part of that refresh and keeps what was typed.
void TextEditor::report(const TextPaint::Changes& changes) {
    if (!paint_) return;
    onChanged_(layerId_, paint_->copyWith(changes));
    // A refused change (a locked layer) leaves the controls as the paint is.
    showPaint();
}

// A null paint is ignored and the earlier layer stays in place.
void TextEditor::setPaint(const QString& layerId, std::shared_ptr<const TextPaint> paint) {
    if (!paint) return;
    // Taken before the early return below: two layers can share one paint object, and changes must
    // still go to the right one.
    layerId_ = layerId;
    if (paint == paint_) return;
    // The old paint is kept to see whether the text itself changed. When the user types "ab" and
    // the paint comes back with "ab", the field already agrees and its cursor stays put; a paint
    // that differs only in size does not touch the field either.
    const std::shared_ptr<const TextPaint> previous = std::exchange(paint_, std::move(paint));
    // The field follows a text changed elsewhere, never the user's own typing.
    if ((!previous || previous->text != paint_->text) && text_->toPlainText() != paint_->text) {
        // Keeps textChanged from reporting a text that came from outside.
        const QSignalBlocker blocker(text_);
        text_->setPlainText(paint_->text);
        // setPlainText() leaves the cursor at the start, so it is moved behind the text.
        text_->moveCursor(QTextCursor::End);
    }
    showPaint();
}

// Needs paint_ to be set; both callers make sure of it.
void TextEditor::showPaint() {
    {
        const QSignalBlocker blocker(font_);
        // No family means row 0. findData() gives -1 for a family not in the list, and the max()
        // below turns that into row 0 as well.
        const int index = paint_->fontFamily ? font_->findData(*paint_->fontFamily) : 0;
        font_->setCurrentIndex(std::max(index, 0));
    }
    // The reverse of the conversion in the size row: 0.2 is shown as 20.
    size_->setValue(paint_->size * 100);
    curvature_->setValue(paint_->arc);
    if (QAbstractButton* button = align_->button(static_cast<int>(paint_->align))) {
        const QSignalBlocker blocker(align_);
        button->setChecked(true);
    }
    bold_->setChecked(paint_->bold);
    italic_->setChecked(paint_->italic);
    colour_->setIcon(colourDotIcon(paint_->argb, dotSize));
}

bool TextEditor::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

void TextEditor::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    // Outside a tree with a language the texts stay as they are, until event() calls this again.
    if (!l10n) return;
    heading_->setText(l10n->textHeading());
    text_->setPlaceholderText(l10n->textHint());
    font_->setItemText(0, l10n->textFontDefault());
    fontLabel_->setText(l10n->textFont());
    font_->setAccessibleName(l10n->textFont());
    size_->setLabel(l10n->textSize());
    curvature_->setLabel(l10n->textCurvature());
    const std::pair<TextAlignment, QString> tips[] = {{TextAlignment::left, l10n->textAlignLeft()},
                                                      {TextAlignment::center, l10n->textAlignCenter()},
                                                      {TextAlignment::right, l10n->textAlignRight()}};
    for (const auto& [align, tip] : tips) {
        alignButton(align)->setToolTip(tip);
        alignButton(align)->setAccessibleName(tip);
    }
    for (const auto& [button, tip] : {std::pair{bold_, l10n->textBold()}, std::pair{italic_, l10n->textItalic()},
                                      std::pair{colour_, l10n->textColor()}}) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
}

}  // namespace brivon
