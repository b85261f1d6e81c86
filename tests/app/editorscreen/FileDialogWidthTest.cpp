// The file dialogs the app opens, on a real screen: wide enough for their columns and path.
#include "EditorScreenSupport.h"

#include "editor/screen/EditorProjectActions.h"
#include "widgets/OpenFileDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <functional>

namespace brivon::testing {
namespace {

// Each case opens a dialog through the program's own code and has measure() fill shown from inside
// the popup handler. The test body reads shown only after the dialog is closed, so the dialog's
// figures have to be copied out while it is alive.
class FileDialogWidthTest : public EditorScreenFixture {
protected:
    FileDialogWidthTest() {
        view = new QWidget(home);
        host.resize(1000, 700);
        showHost();
    }

    // Opens the dialog, shows it a new folder with a long path and a few files, and notes what it
    // shows once the folder is read; then cancels it.
    void measure(const std::function<void()>& open) {
        // A folder of its own each time: a folder read once is not read again.
        const QString folder = root.path() + "/Projects of the winter season/Facade rehearsals " + QString::number(++opens);
        // The folder comes first because the files are written into it. With opens at 1 the path
        // ends in "Facade rehearsals 1", and the next call gets 2.
        QDir().mkpath(folder);
        for (const char* name : {"Facade.brvn", "Opening night with the choir.brvn", "Opening night.mp4"})
            writeFile(folder + "/" + QString::fromUtf8(name), "x");
        // Set up before open() runs, so the dialog finds its answer waiting. The handler holds
        // folder by reference and therefore has to run before measure() returns.
        onNextPopup([&](QWidget* open) {
            auto* dialog = qobject_cast<QFileDialog*>(open);
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            auto* details = dialog->findChild<QTreeView*>();
            auto* files = dialog->findChild<QFileSystemModel*>();
            if (!details || !files) {
                ADD_FAILURE() << "no detail list";
                // The dialog is closed on this path too, since the call that opened it waits for
                // an answer.
                QMetaObject::invokeMethod(dialog, "reject");
                return;
            }
            bool read = false;
            // Connected before setDirectory so the signal cannot be missed. The path is compared
            // because the dialog may also report other folders, such as the one it started in.
            const QMetaObject::Connection reading = QObject::connect(
                files, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& path) { read = read || path == folder; });
            dialog->setDirectory(folder);
            EXPECT_TRUE(runUntil([&] { return read; }));
            // Lets queued layout work finish, so the widths below are the settled ones.
            drainEvents();
            // The handler writes to the local variable read by reference, so the connection has to
            // end before that variable does.
            QObject::disconnect(reading);
            // The frame counts the window's title bar and borders, and the available area leaves
            // out task bars, so the later check covers the whole window.
            shown = Shown{.dialog = dialog->frameGeometry(), .screen = dialog->screen()->availableGeometry()};
            shown.filters = dialog->nameFilters();
            const QHeaderView* header = details->header();
            // A scroll range above zero means the columns together are wider than the view.
            shown.columnsCut = details->horizontalScrollBar()->maximum() > 0;
            // Starts at 1 because the first column, the file name, may be shortened; the check is
            // for the columns after it.
            for (int column = 1; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                // The cast is needed because sizeHintForColumn is public in QAbstractItemView but
                // protected in QTreeView. The larger of the cell and header hints counts, so a
                // short value under a long title still needs the title's width.
                const int needed = std::max(static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(column),
                                            header->sectionSizeHint(column));
                if (details->columnWidth(column) < needed) shown.columnsCut = true;
            }
            const auto* path = dialog->findChild<QComboBox*>("lookInCombo");
            // A missing path box counts as cut. Otherwise the box must be at least as wide as the
            // folder's text plus its icon.
            shown.pathCut = !path || path->width() < path->fontMetrics().horizontalAdvance(folder) + path->iconSize().width();
            if (const QString shots = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !shots.isEmpty())
                dialog->grab().save(shots + "/file-dialog-" + QString::number(opens) + ".png");
            QMetaObject::invokeMethod(dialog, "reject");
        });
        open();
    }

    // Both cut flags start as true, so a dialog that was never measured fails the test instead of
    // passing it.
    struct Shown {
        QRect dialog;
        QRect screen;
        QStringList filters;
        bool columnsCut = true;
        bool pathCut = true;
    };
    Shown shown;
    QWidget* view;
    int opens = 0;
};

TEST_F(FileDialogWidthTest, EveryFileDialogShowsItsColumnsAndPathWhole) {
    opened();
    const struct {
        const char* name;
        std::function<void(QWidget*, state::Container&)> open;
        QString filter;
    } cases[] = {
        {"save as of the project export",
         [](QWidget* view, state::Container& container) { await(editorProjectActions::exportProject(view, container)); },
         "Brivon project (*.brvn *.BRVN)"},
        {"open project file",
         [](QWidget* view, state::Container&) { chooseOpenFile(view, "Open", "Brivon project", {"brvn"}); },
         "Brivon project (*.brvn *.BRVN)"},
        {"save with a ready filter",
         [](QWidget* view, state::Container&) { chooseSaveFile(view, "MP4 video (*.mp4)", "Show.mp4"); },
         "MP4 video (*.mp4)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Puts the flags back to true, so a row whose dialog does not appear cannot pass on the
        // figures of the row before.
        shown = {};
        measure([&] { row.open(view, container); });
        EXPECT_FALSE(shown.columnsCut) << "size, type and date whole";
        EXPECT_FALSE(shown.pathCut) << "the folder's path whole";
        EXPECT_TRUE(shown.screen.contains(shown.dialog)) << "on its screen";
        EXPECT_EQ(shown.filters, QStringList{row.filter}) << "the filter as the caller named it";
    }
}

}  // namespace
}  // namespace brivon::testing
