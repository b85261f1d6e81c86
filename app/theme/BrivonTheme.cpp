/*
 * Turns the colour constants into one theme value, made of a palette, a base font and a style
 * sheet, and applies it to a widget tree. buildBrivonTheme() collects the three parts, and
 * applyTo() sets them on a root widget, from which its child widgets take them over. Palette and
 * sheet draw on the same constants, the palette as QColor values and the sheet as text put in
 * place of its % tokens. Where a sheet rule sets a colour it wins over the palette, so a change in
 * darkPalette() alone may not show: a plain QLabel takes its text colour from the QWidget rule.
 */
#include "BrivonTheme.h"

#include "BrivonColors.h"

#include <QColor>
#include <QWidget>

namespace brivon {

namespace {

using namespace brivonColors;

// Gives the #rrggbb form that a style sheet reads: primary, 0xFF42C8F5, becomes #42c8f5. HexRgb
// drops the alpha byte, which loses nothing while the constants are opaque. A translucent constant
// would come out opaque in the sheet but stay translucent in the palette, so it would need another
// form here.
QString css(QRgb argb) {
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

// Fills the palette in two passes: first one colour per role for every widget state, then a dimmer
// text colour for disabled widgets. A role that is not set here has no colour of its own, so a
// widget given this palette resolves it from its parent or from the application. Some roles share
// a constant on purpose of the table below: Light and Midlight use outlineVariant, Mid and Dark
// use outline, and visited links look like unvisited ones.
QPalette darkPalette() {
    QPalette palette;
    // Without a colour group, setColor() writes the Active, Inactive and Disabled groups at once.
    // fromRgba() keeps the alpha byte, which the QColor constructor that takes a QRgb ignores.
    const auto set = [&palette](QPalette::ColorRole role, QRgb argb) {
        palette.setColor(role, QColor::fromRgba(argb));
    };
    set(QPalette::Window, pageBackground);
    set(QPalette::WindowText, onSurface);
    set(QPalette::Base, surface);
    set(QPalette::AlternateBase, surfaceLow);
    set(QPalette::Text, onSurface);
    set(QPalette::PlaceholderText, onSurfaceVariant);
    set(QPalette::Button, surfaceHigh);
    set(QPalette::ButtonText, onSurface);
    set(QPalette::BrightText, error);
    set(QPalette::Highlight, primary);
    set(QPalette::HighlightedText, onPrimary);
    set(QPalette::Link, primary);
    set(QPalette::LinkVisited, primary);
    set(QPalette::ToolTipBase, surfaceHighest);
    set(QPalette::ToolTipText, onSurface);
    set(QPalette::Light, outlineVariant);
    set(QPalette::Midlight, outlineVariant);
    set(QPalette::Mid, outline);
    set(QPalette::Dark, outline);
    set(QPalette::Shadow, canvas);
    // These three calls have to come after the ones above, which also wrote the Disabled group and
    // would otherwise overwrite them. Disabled text goes from 0xFFF5F5F7 to 0xFFA8A8B0, the colour
    // that placeholder text has in every state. The other roles, such as Base and Button, keep the
    // same colour when disabled.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(onSurfaceVariant));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(onSurfaceVariant));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(onSurfaceVariant));
    return palette;
}

// Sizes are logical pixels; weights 600 semi-bold, 500 medium, 400 regular.
QString styleSheet() {
    // Tokens are replaced as plain text, so a longer name must go before a shorter one that begins
    // it: with %onSurface first, %onSurfaceVariant would become #f5f5f7Variant. A new token needs
    // its own call, placed by that rule. Among matching rules the more specific wins, then the
    // later one: a disabled text button takes its grey from QPushButton:disabled, which follows
    // the variant rules, and its transparent background from the more specific rule below. The
    // slider handle's margins of -5px let it stand out of the 2px groove: 2 + 5 + 5 = 12px.
    return QStringLiteral(R"(
QWidget { color: %onSurface; font-size: 15px; }
QWidget[page="true"], QStackedWidget, QMainWindow { background-color: %page; }
QLabel[textStyle="displayMedium"] { font-size: 40px; font-weight: 600; }
QLabel[textStyle="titleLarge"] { font-size: 24px; font-weight: 600; }
QLabel[textStyle="titleMedium"] { font-size: 18px; font-weight: 500; }
QLabel[textStyle="bodyMedium"] { font-size: 15px; font-weight: 400; }
QLabel[textStyle="bodySmall"] { font-size: 12px; font-weight: 400; }
QLabel[textStyle="labelLarge"] { font-size: 16px; font-weight: 500; }
QLabel[textStyle="secondary"] { color: %onSurfaceVariant; }
QLabel[textStyle="caption"] { font-size: 12px; font-weight: 400; color: %onSurfaceVariant; }
QLabel[dim="true"] { color: %onSurfaceDim; }
QLabel[textStyle="overline"] { font-size: 12px; font-weight: 600; color: %onSurfaceVariant; }
QLabel[textStyle="error"] { color: %error; }
QToolBar, QMenuBar { background-color: %surfaceLow; color: %onSurface; border: none; }
QFrame[card="true"] { background-color: %surface; border: 1px solid %outline; border-radius: 18px; }
QDialog { background-color: %surfaceHigh; }
QDialog[sheet="true"] QStackedWidget { background-color: transparent; }
QPushButton { min-width: 48px; min-height: 48px; border-radius: 12px; font-size: 16px; font-weight: 500;
              padding: 0 16px; background-color: %primary; color: %onPrimary; border: none; }
QPushButton[variant="outlined"] { background-color: %surfaceHigh; color: %onSurface; border: 1px solid %outline; }
QPushButton[variant="text"] { background-color: transparent; color: %primary; }
QPushButton[variant="destructive"] { background-color: transparent; color: %error; }
QPushButton[variant="tonal"] { background-color: %primaryContainer; color: %onPrimaryContainer; }
QPushButton:disabled { background-color: %surfaceHighest; color: %onSurfaceVariant; }
QPushButton[variant="outlined"]:disabled { background-color: %surfaceHigh; color: %onSurfaceVariant; }
QPushButton[variant="text"]:disabled, QPushButton[variant="destructive"]:disabled { background-color: transparent; }
QPushButton[dense="true"] { min-height: 36px; padding: 0 12px; font-size: 14px; }
QPushButton[chip="true"] { min-width: 0; min-height: 36px; border-radius: 8px; padding: 0 12px; font-size: 14px;
                          background-color: transparent; color: %onSurface; border: 1px solid %outlineVariant; }
QPushButton[chip="true"][selected="true"] { background-color: %primaryContainer; border-color: %primary; }
/* Flat tool buttons without a look of their own; the padding keeps the toolkit's usual size. */
QToolButton[autoRaise="true"] { border: none; border-radius: 8px; background-color: transparent; padding: 2px 3px 2px 2px; }
QToolButton[autoRaise="true"]:hover { background-color: %surfaceHighest; }
QToolButton[autoRaise="true"]:pressed { background-color: %outlineVariant; }
QToolButton[autoRaise="true"]:disabled { background-color: transparent; }
QToolButton[iconButton="true"] { border: none; border-radius: 8px; background-color: transparent; padding: 0; }
QToolButton[iconButton="true"]:hover { background-color: %surfaceHighest; }
QToolButton[iconButton="true"]:pressed { background-color: %outlineVariant; }
QToolButton[iconButton="true"]:disabled { background-color: transparent; }
QToolButton[iconButton="true"][current="true"] { background-color: %primaryContainer; }
QFrame[panel="true"] { background-color: %surfaceHigh; border: 1px solid %outline; border-radius: 18px; }
QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }
QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }
QScrollBar::handle { background-color: %outlineVariant; border-radius: 3px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QScrollBar#timelineRowsBar::add-page, QScrollBar#timelineRowsBar::sub-page { background: %surfaceHighest; }
QScrollBar#timelineRowsBar::handle { background-color: %onSurfaceDim; }
QMenu { background-color: %surfaceHigh; color: %onSurface; border: 1px solid %outline; border-radius: 8px; padding: 8px 0; }
QMenu::item { padding: 8px 16px; background: transparent; }
QMenu::item:selected { background-color: %surfaceHighest; }
QMenu::icon { padding-left: 12px; }
QMenu::separator { height: 1px; background-color: %divider; margin: 8px 0 7px 0; }
QLineEdit, QTextEdit, QPlainTextEdit { background-color: %surface; border: 1px solid %outline; border-radius: 12px;
                                       padding: 8px 12px; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: %primary; }
QComboBox { background-color: %surface; border: 1px solid %outline; border-radius: 8px; padding: 4px 10px; min-height: 24px; }
QComboBox[compact="true"] { padding: 2px 4px; font-size: 14px; }
QComboBox:focus, QComboBox:on { border-color: %primary; }
QComboBox::drop-down { border: none; width: 24px; background: transparent; }
QComboBox::down-arrow { image: url(:/icons/combo-arrow.svg); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background-color: %surfaceHigh; color: %onSurface; border: 1px solid %outline;
                              selection-background-color: %surfaceHighest; selection-color: %onSurface; }
QLineEdit[dense="true"] { padding: 3px 6px; border-radius: 8px; font-size: 14px; }
QSlider::groove:horizontal { height: 2px; border-radius: 1px; background: %outlineVariant; }
QSlider::sub-page:horizontal { height: 2px; border-radius: 1px; background: %primary; }
QSlider::add-page:horizontal { height: 2px; border-radius: 1px; background: %outlineVariant; }
QSlider::handle:horizontal { width: 12px; height: 12px; margin: -5px 0; border-radius: 6px; background: %primary; }
QToolButton { qproperty-iconSize: 20px 20px; }
QToolButton[compact="true"] { qproperty-iconSize: 16px 16px; padding: 6px; border: none; border-radius: 6px; }
QToolButton[compact="true"]:hover { background-color: %outlineVariant; }
QToolButton[compact="true"]:pressed { background-color: %surfaceHighest; }
QToolButton[compact="true"]:disabled { background-color: transparent; }
QToolButton::menu-indicator { image: none; width: 0; }
QLabel[snackBar="true"] { background-color: %surfaceHigh; color: %onSurface; border-radius: 12px; padding: 12px 16px;
                          font-size: 15px; }
QListWidget, QListView { background-color: %surface; border: 1px solid %outline; border-radius: 12px; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: %divider; }
QProgressBar { background-color: %outline; border: none; border-radius: 2px; max-height: 4px; min-height: 4px; }
QProgressBar::chunk { background-color: %primary; border-radius: 2px; }
QTabBar[sheetTabs="true"]::tab { background: transparent; color: %onSurfaceVariant; border: none;
                                 border-bottom: 2px solid transparent; padding: 10px 16px; font-size: 15px; }
QTabBar[sheetTabs="true"]::tab:selected { color: %primary; border-bottom-color: %primary; }
QTabBar[sheetTabs="true"]::tab:hover:!selected { color: %onSurface; }
QProgressBar[thin="true"] { border: none; border-radius: 0; background-color: %outline; max-height: 2px; min-height: 2px; }
QProgressBar[thin="true"]::chunk { background-color: %primary; border-radius: 0; }
QToolTip { background-color: %surfaceHighest; color: %onSurface; border: 1px solid %outline; }
QProgressBar[failed="true"]::chunk { background-color: %error; }
QScrollArea[plain="true"] { background: transparent; }
QFrame[summary="true"] { background-color: %surface; border: 1px solid %outline; border-radius: 12px; }
QToolButton[segment] { border: 1px solid %outlineVariant; padding: 8px 12px; background-color: transparent; }
QToolButton[segment="first"] { border-top-left-radius: 18px; border-bottom-left-radius: 18px; }
QToolButton[segment="last"] { border-top-right-radius: 18px; border-bottom-right-radius: 18px; }
QToolButton[segment]:hover { background-color: %surfaceHighest; }
QToolButton[segment]:pressed { background-color: %outlineVariant; }
QToolButton[segment]:disabled { background-color: transparent; color: %onSurfaceVariant; }
QToolButton[segment]:checked { background-color: %primaryContainer; color: %onPrimaryContainer; }
QToolButton[outlined="true"] { border: 1px solid %outlineVariant; border-radius: 8px; padding: 4px 10px; font-size: 14px; }
QToolButton[outlined="true"]:hover { background-color: %surfaceHighest; }
QToolButton[outlined="true"]:pressed { background-color: %outlineVariant; }
QToolButton[outlined="true"]:disabled { background-color: transparent; color: %onSurfaceVariant; }
QToolButton[textButton="true"] { border: none; border-radius: 8px; padding: 4px 8px; font-size: 14px; background: transparent; }
QToolButton[textButton="true"]:hover { background-color: %surfaceHighest; }
QToolButton[textButton="true"]:pressed { background-color: %outlineVariant; }
QToolButton[textButton="true"]:disabled { background-color: transparent; color: %onSurfaceVariant; }
QToolButton[outlined="true"][labelBesideIcon="true"], QToolButton[textButton="true"][labelBesideIcon="true"] {
    padding-right: 0; }
)")
        .replace(QLatin1String("%onPrimaryContainer"), css(onPrimaryContainer))
        .replace(QLatin1String("%onSurfaceVariant"), css(onSurfaceVariant))
        .replace(QLatin1String("%onSurfaceDim"), css(onSurfaceDim))
        .replace(QLatin1String("%onSurface"), css(onSurface))
        .replace(QLatin1String("%onPrimary"), css(onPrimary))
        .replace(QLatin1String("%page"), css(pageBackground))
        .replace(QLatin1String("%surfaceLow"), css(surfaceLow))
        .replace(QLatin1String("%surfaceHighest"), css(surfaceHighest))
        .replace(QLatin1String("%surfaceHigh"), css(surfaceHigh))
        .replace(QLatin1String("%surface"), css(surface))
        .replace(QLatin1String("%primaryContainer"), css(primaryContainer))
        .replace(QLatin1String("%primary"), css(primary))
        .replace(QLatin1String("%error"), css(error))
        .replace(QLatin1String("%outlineVariant"), css(outlineVariant))
        .replace(QLatin1String("%outline"), css(outline))
        .replace(QLatin1String("%divider"), css(divider));
}

}  // namespace

// Builds a new value at each call, running all the token replacements again, so a caller that
// themes several roots can keep one result and apply it to each. No widget is touched until
// applyTo().
BrivonTheme buildBrivonTheme() {
    // Only size and weight are set, so the family stays the application's default. Both repeat
    // what the sheet gives bodyMedium labels, 15px and 400, and should change together with it.
    QFont font;
    // Set in pixels, like the sizes in the sheet; a size in points would also depend on the
    // screen's logical DPI.
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    // Designated initialisers must keep the order in which the struct declares its members. The
    // last one calls the styleSheet() function above and stores its finished text.
    return BrivonTheme{.palette = darkPalette(), .font = font, .styleSheet = styleSheet()};
}

// Sets the theme on one widget and relies on Qt to carry it down to the children. A separate
// window parented below root gets the sheet, but takes palette and font from its parent only with
// Qt::WA_WindowPropagation. Calling this again replaces all three parts, including a style sheet
// that root had before.
void BrivonTheme::applyTo(QWidget& root) const {
    root.setPalette(palette);
    root.setFont(font);
    // The sheet's bracketed selectors, such as [variant="text"] or [card="true"], read widget
    // properties. A property changed after the widget has been polished shows its new look only
    // once the style is unpolished and polished again, or the sheet is set anew.
    root.setStyleSheet(styleSheet);
    // A child widget does not paint its own background by default. With this, root is filled with
    // the palette's Window colour, 0xFF09090B, even when it has no page property for the sheet's
    // background rule to match.
    root.setAutoFillBackground(true);
}

}  // namespace brivon
