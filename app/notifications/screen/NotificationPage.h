#pragma once

#include <QRgb>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;

namespace state {
class Container;
}

// A page of the notification area: a title bar with a back button, the title and actions on its
// right, and a body below.
class NotificationPage : public QWidget {
    Q_OBJECT

public:
    explicit NotificationPage(state::Container& container, QWidget* parent = nullptr);

    QString title() const;
    // Goes back to the page below.
    void close();
    // Plain wrapped text in a size and colour.
    static QLabel* textLabel(const QString& text, QWidget* parent, int pixelSize, QRgb colour);

protected:
    void setTitle(const QString& title);
    // A button of the title bar, named for tests and tooltips.
    QToolButton* addAction(const QString& objectName, const QString& icon, const QString& tooltip);
    void addActionWidget(QWidget* widget);
    // A body that scrolls up and down; its content goes in with setScrolled.
    QScrollArea* scrollingBody(const QString& objectName);
    // The content, painted with the page's background.
    static void setScrolled(QScrollArea& body, QWidget* content);
    void setBody(QWidget* body);
    state::Container& container() const { return container_; }
    // The engine's texts, the same set as the root view's.
    const AppLocalizations& l10n() const;

private:
    state::Container& container_;
    QLabel* title_;
    QHBoxLayout* actions_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};

}  // namespace brivon
