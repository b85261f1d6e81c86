#pragma once

#include "widgets/ListRow.h"

#include <QString>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;

namespace brivon {

// A line of the settings screen: a leading icon, a title, an optional subtitle under it and an
// optional widget at the end. It is tappable when it has an action.
class SettingsTile : public ListRow {
    Q_OBJECT

public:
    SettingsTile(const QString& icon, const QString& title, QWidget* parent, std::function<void()> action = {});

    void setIconColour(QRgb colour);
    void setTitleColour(QRgb colour);
    // An empty subtitle hides it.
    void setSubtitle(const QString& text, const QString& textStyle = QStringLiteral("caption"));
    // The widget goes at the end of the line; the tile owns it.
    void setTrailing(QWidget* widget);
    // A small icon at the end of the line, in the secondary text colour.
    void setTrailingIcon(const QString& name);
    // Shows the widget in place of the leading icon; the tile owns it.
    void setLeading(QWidget* widget);
    // Shows the widget in place of the title text; the tile owns it.
    void setTitleWidget(QWidget* widget);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QString icon_;
    QLabel* iconLabel_;
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* row_;
    QVBoxLayout* texts_;
};

// A section's header line, small and in the secondary text colour.
QLabel* settingsHeader(const QString& text, QWidget* parent);
// The line between sections.
QWidget* settingsDivider(QWidget* parent, int height = 1);

}  // namespace brivon
