#pragma once

#include "PickerTestSupport.h"

#include "platform/Clock.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "shell/Navigator.h"
#include "widgets/DialogHome.h"

#include <QMenu>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivon::testing {

// A media root with its project store, a navigator page stack in the host and a clock the test
// sets; `extra` overrides more holders.
class EditorScreenFixture : public MediaFixture {
protected:
    explicit EditorScreenFixture(std::vector<state::Override> extra = {}) : MediaFixture(withClock(std::move(extra))) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new QStackedWidget(&host);
        layout->addWidget(pages);
        home = new QWidget(pages);
        pages->addWidget(home);
        // As the navigator's pages are.
        DialogHome::install(*home);
        container.read(navigatorKeyProvider)->attach(pages);
    }
    ~EditorScreenFixture() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget) || qobject_cast<QDialog*>(widget)) widget->close();
        container.read(navigatorKeyProvider)->detach();
    }

    ProjectStore& store() { return *container.read(projectStoreProvider); }
    CurrentProjectNotifier& current() { return container.notifier(currentProjectProvider); }
    // Creates a project and opens it (no editor page).
    ProjectPtr opened(const QString& name = QStringLiteral("Show")) {
        const ProjectPtr project = await(store().create(name));
        await(current().open(project->id));
        return project;
    }
    ProjectPtr onDisk(const QString& id) { return await(store().load(id)); }
    // A file where the project's folder was: nothing of it can be written any more.
    void blockProjectFolder(const QString& id) {
        QDir(store().dirOf(id)).removeRecursively();
        writeFile(store().dirOf(id), "in the way");
    }
    Navigator& navigator() { return *container.read(navigatorKeyProvider); }

    static QAction* actionNamed(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    static QStringList textsOf(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }

    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QStackedWidget* pages;
    QWidget* home;

private:
    std::vector<state::Override> withClock(std::vector<state::Override> extra) {
        extra.push_back(clockProvider.overrideWithValue([this] { return now; }));
        return extra;
    }
};

}  // namespace brivon::testing
