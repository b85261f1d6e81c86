// Project actions whose requests overlap: a second request while the first one's dialog is on
// its way, a page that goes while a dialog of its chain waits.
#include "EditorScreenSupport.h"

#include "editor/screen/EditorProjectActions.h"

#include <QFileDialog>
#include <QPointer>

namespace brivon::testing {
namespace {

// Counts the file dialogs shown and cancels each one once the events queued before it are done.
class FileDialogCounter : public QObject {
public:
    FileDialogCounter() { qApp->installEventFilter(this); }
    ~FileDialogCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && event->type() == QEvent::Show) {
            ++shown;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
        return false;
    }
    int shown = 0;
};

class DialogOverlap : public EditorScreenFixture {
protected:
    DialogOverlap() {
        view = new QWidget(home);
        showHost();
    }
    QWidget* view;
};

// The keys pressed twice before the dialog shows (it waits for the saves first): one dialog, and
// the second request does nothing; once the dialog has closed, the next request opens its own.
TEST_F(DialogOverlap, TwoRequestsInOneTurnOpenOneFileDialog) {
    opened();
    const std::vector<std::pair<const char*, std::function<QFuture<void>()>>> actions{
        {"open", [&] { return editorProjectActions::openProjectFile(view, container); }},
        {"export", [&] { return editorProjectActions::exportProject(view, container); }},
    };
    for (const auto& [name, request] : actions) {
        SCOPED_TRACE(name);
        FileDialogCounter dialogs;
        const QFuture<void> first = request();
        const QFuture<void> second = request();
        ASSERT_TRUE(runUntil([&] { return first.isFinished() && second.isFinished(); }));
        drainEvents();
        EXPECT_EQ(dialogs.shown, 1);
        await(request());
        EXPECT_EQ(dialogs.shown, 2);
    }
}

// Another request leaves the editor page while the open dialog waits: the chain builds nothing
// on the view that went with the page, and ends.
TEST_F(DialogOverlap, AnOpenWhosePageGoesWhileItsDialogWaitsEndsThere) {
    opened();
    auto* page = new QWidget;
    auto* button = new QWidget(page);
    navigator().push(page);
    ASSERT_EQ(navigator().top(), page);
    const QPointer<QWidget> gone(page);
    onNextPopup([&](QWidget*) {
        navigator().pop();
        EXPECT_TRUE(runUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.isNull();
        }));
    });
    const QFuture<void> opening = editorProjectActions::openProjectFile(button, container);
    ASSERT_TRUE(runUntil([&] { return opening.isFinished(); }));
    drainEvents();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(navigator().top(), home);
}

}  // namespace
}  // namespace brivon::testing
