#pragma once

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "widgets/ListRow.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonTheme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace brivon::testing {

// A view tree in English with the theme, holding the panel under test.
class PanelFixture : public EditorFixture {
protected:
    explicit PanelFixture(std::vector<state::Override> extra = {}) : EditorFixture(std::move(extra)) {
        useLanguage("en");
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(host);
        host.resize(320, 800);
    }

    void showHost() {
        host.show();
        drainEvents();
    }

    QWidget host;
};

// Runs `act` on the next modal or popup window once it is open (a sheet, a prompt), then lets the
// caller's exec() return.
inline void onNextPopup(std::function<void(QWidget*)> act, QDeadlineTimer deadline = QDeadlineTimer(hangBound)) {
    QTimer::singleShot(5, [act = std::move(act), deadline] {
        QWidget* open = QApplication::activePopupWidget();
        if (!open) open = QApplication::activeModalWidget();
        if (!open) {
            if (!deadline.hasExpired()) onNextPopup(act, deadline);
            return;
        }
        act(open);
    });
}

// Runs `act` on the first shown window of type T once there is one.
template <class T>
void whenOpen(std::function<void(T*)> act, QDeadlineTimer deadline = QDeadlineTimer(hangBound)) {
    QTimer::singleShot(5, [act = std::move(act), deadline] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<T*>(window); open && open->isVisible()) return act(open);
        if (!deadline.hasExpired()) whenOpen<T>(act, deadline);
    });
}

// Clicks the widget's centre, or a point inside it.
inline void click(QWidget* widget, std::optional<QPoint> at = std::nullopt, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, Qt::NoModifier, at.value_or(widget->rect().center()));
}

// Types into the field as a user would and presses Enter.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The titles of the open sheet's entries, top first.
inline QStringList entriesOf(QWidget* sheet) {
    QStringList titles;
    for (ListRow* row : sheet->findChildren<ListRow*>()) titles << row->accessibleName();
    return titles;
}

inline void choose(QWidget* sheet, const QString& title) {
    for (ListRow* row : sheet->findChildren<ListRow*>())
        if (row->accessibleName() == title) return click(row);
    ADD_FAILURE() << "no entry " << title.toStdString();
    QTest::keyClick(sheet, Qt::Key_Escape);
}

}  // namespace brivon::testing
