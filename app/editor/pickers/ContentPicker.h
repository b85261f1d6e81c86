#pragma once

#include "ContentChoice.h"
#include "widgets/BottomSheet.h"
#include "media/MediaItem.h"

#include <QFuture>

#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabBar;

namespace brivon {

namespace state {
class Container;
}

class LibraryGrid;
class MyMediaPage;

// The one place to choose what a layer shows, as a tall sheet: a library effect, an item of the
// media library, a newly imported file, a solid colour or (when allowed) a text. Closes with the
// choice; a failed import or probe is shown in the sheet, which stays open.
class ContentPicker : public BottomSheet {
    Q_OBJECT

public:
    enum Tab { effectsTab, myMediaTab, importTab, colorTab, textTab };

    ContentPicker(QWidget* view, state::Container& container, bool allowText);

    const std::optional<ContentChoice>& choice() const { return choice_; }

    QTabBar* tabs() const { return tabs_; }
    bool isBusy() const { return busy_; }
    QProgressBar* busyBar() const { return busyBar_; }
    // The last failure's text, hidden while there is none.
    QLabel* errorText() const { return error_; }
    LibraryGrid* library() const { return library_; }
    MyMediaPage* myMedia() const { return myMedia_; }
    QWidget* chooseFileRow() const { return chooseFile_; }
    QWidget* colorButton() const { return colorButton_; }
    QWidget* textButton() const { return textButton_; }

    // The choice a media item gives: an image or a video with its probed duration; none for audio.
    static QFuture<std::optional<ContentChoice>> fromItem(state::Container& container, const MediaItem& item);

private:
    QWidget* importPage();
    QWidget* centredButton(const QString& text, const QString& icon, QWidget*& button);
    void chooseFile();
    void chooseColor();
    void run(QFuture<std::optional<ContentChoice>> job);
    void setBusy(bool busy);
    void close(ContentChoice choice);

    state::Container& container_;
    std::optional<ContentChoice> choice_;
    QTabBar* tabs_;
    QProgressBar* busyBar_;
    QLabel* error_;
    QStackedWidget* pages_;
    LibraryGrid* library_ = nullptr;
    MyMediaPage* myMedia_ = nullptr;
    QWidget* chooseFile_ = nullptr;
    QWidget* colorButton_ = nullptr;
    QWidget* textButton_ = nullptr;
    bool busy_ = false;
};

// Shows the picker over the view and waits: the choice, or none when it was dismissed or the view
// went away meanwhile. The properties panel's fill asks without the text tab.
std::optional<ContentChoice> showContentPicker(QWidget* view, state::Container& container, bool allowText = true);

}  // namespace brivon
