/*
 * Presents tabs of content in a modal sheet and returns the one choice made, or none. Library
 * effects, colours and text close the sheet directly, while stored items and chosen files first
 * become a future that run() watches, showing progress or an error. Every successful path ends in
 * close(), which stores the choice and accepts the dialog, and showContentPicker() reads it once
 * the modal loop returns. The tabs and the stacked pages are linked by index alone, so both must
 * be built in the same order.
 */
#include "ContentPicker.h"

#include "ImportChosenFile.h"
#include "MediaPickers.h"
#include "MediaProgress.h"
#include "MyMediaPage.h"
#include "widgets/ColorPickerSheet.h"
#include "widgets/DialogHome.h"
#include "widgets/ListRow.h"
#include "widgets/ModalDialog.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/SnackBar.h"
#include "editor/library/LibraryGrid.h"
#include "l10n/AppLocalizations.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "media/MediaProbe.h"
#include "model/TextPaint.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "theme/BrivonIcons.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace brivon {

namespace {

using Outcome = std::optional<ContentChoice>;

// The picker's file types: the pictures and videos a layer can show.
QStringList contentExtensions() {
    // Audio suffixes are left out because fromItem() makes no choice from an audio item.
    return QStringList{"jpg", "jpeg", "png", "heic", "webp", "gif"} + videoExtensions();
}

// Imports the chosen file under its file name, then makes the choice of the stored item.
QFuture<Outcome> importAndChoose(state::Container& container, const QString& file) {
    std::shared_ptr<MediaLibrary> library;
    try {
        library = container.read(mediaLibraryProvider);
    } catch (...) {
        // Turns a library that cannot be read into a failed future, so run() reports it like any
        // failed import.
        return failedFuture<Outcome>();
    }
    // result() rethrows an import failure, so fromItem() is not reached and the error passes on to
    // run(). The container is held by reference and must outlive the import.
    return state::then(importChosenFile(*library, file, QFileInfo(file).fileName()), QCoreApplication::instance(),
                       [&container](QFuture<MediaItem> imported) { return ContentPicker::fromItem(container, imported.result()); });
}

}  // namespace

// An image is ready at once, a video waits for its duration to be probed, and audio gives an empty
// outcome, which run() takes as nothing to choose. A video whose duration is unknown is still a
// valid choice with no mediaDuration.
QFuture<Outcome> ContentPicker::fromItem(state::Container& container, const MediaItem& item) {
    switch (item.kind) {
    case MediaKind::image:
        return finishedFuture(Outcome(PaintChoice{.paint = ImagePaint::make(item.path()), .name = item.name}));
    case MediaKind::video:
        // Path and name are copied because item is a reference that may be gone when the probe
        // ends. The synchronous continuation runs on whichever thread finishes the probe, so it
        // touches nothing but those copies.
        return probeVideoDuration(container, item.path())
            .then(QtFuture::Launch::Sync, [path = item.path(), name = item.name](std::optional<Duration> duration) {
                return Outcome(PaintChoice{.paint = VideoPaint::make(path), .mediaDuration = duration, .name = name});
            });
    case MediaKind::audio:
        break;
    }
    return finishedFuture(Outcome());
}

// Builds the whole sheet up front. Tab and page indices must agree: effects 0, my media 1, import
// 2, colour 3 and, with allowText, text 4. A new tab therefore needs its page added at the same
// position.
ContentPicker::ContentPicker(QWidget* view, state::Container& container, bool allowText)
    : BottomSheet(view, Kind::window),
      container_(container),
      tabs_(new QTabBar(this)),
      busyBar_(new QProgressBar(this)),
      error_(new QLabel(this)),
      pages_(new QStackedWidget(this)) {
    setHeightFraction(0.85);
    const auto l10n = AppLocalizations::of(view);
    try {
        container_.read(mediaLibraryProvider)->load();
    } catch (...) {
        // No media store: "My media" stays empty and imports report it.
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    tabs_->setProperty("sheetTabs", true);
    for (const QString& title : {l10n->contentTabEffects(), l10n->contentTabMyMedia(), l10n->contentTabImport(), l10n->contentTabColor()})
        tabs_->addTab(title);
    if (allowText) tabs_->addTab(l10n->contentTabText());
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 12, 0);
    top->addWidget(tabs_, 0, Qt::AlignLeft);
    top->addStretch();
    auto* dismiss = new QToolButton(this);
    dismiss->setProperty("iconButton", true);
    dismiss->setIcon(brivonIcon(QStringLiteral("close")));
    dismiss->setAccessibleName(l10n->cancelButton());
    dismiss->setToolTip(l10n->cancelButton());
    connect(dismiss, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(dismiss);
    column->addLayout(top);
    // A range of 0 to 0 makes Qt show an indeterminate bar, as no percentage is known here.
    busyBar_->setRange(0, 0);
    busyBar_->setTextVisible(false);
    busyBar_->setFixedHeight(2);
    busyBar_->setProperty("thin", true);
    // Keeps its room while hidden, so the pages do not jump.
    QSizePolicy keep = busyBar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    busyBar_->setSizePolicy(keep);
    busyBar_->hide();
    column->addWidget(busyBar_);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1; padding: 8px 16px 0 16px;").arg(QColor::fromRgba(brivonColors::error).name()));
    error_->hide();
    column->addWidget(error_);
    column->addWidget(pages_, 1);

    // Messages of the pages (a failed download) show here, not on the page under the picker.
    new SnackBar(this);
    // An effect needs no import or probe, so picking one closes the sheet straight away.
    library_ = new LibraryGrid(container_, [this](const LibraryEffectPtr& effect) { close(EffectChoice{effect}); },
                               std::nullopt, false, pages_);
    pages_->addWidget(library_);
    // The item may need its duration probed, so the pick goes through run() and the sheet stays
    // open until that ends.
    myMedia_ = new MyMediaPage(
        container_, [this](const MediaItem& item) { run(withMediaProgress(this, fromItem(container_, item))); }, pages_);
    pages_->addWidget(myMedia_);
    pages_->addWidget(importPage());
    pages_->addWidget(centredButton(l10n->contentSolidColor(), QStringLiteral("palette"), colorButton_));
    // The cast holds because centredButton() has just stored a QPushButton in this member;
    // connecting before that call would use an unset pointer.
    connect(static_cast<QPushButton*>(colorButton_), &QPushButton::clicked, this, &ContentPicker::chooseColor);
    if (allowText) {
        pages_->addWidget(centredButton(l10n->contentTabText(), QStringLiteral("text"), textButton_));
        connect(static_cast<QPushButton*>(textButton_), &QPushButton::clicked, this, [this] {
            // The localised default serves as both the text shown and the choice's name, looked up
            // at the click so it follows the current language.
            const QString text = AppLocalizations::of(this)->paintNameText();
            close(PaintChoice{.paint = TextPaint::make({.text = text}), .name = text});
        });
    }
    // Connected after all tabs and pages are in place; from here on the tab index selects the page
    // of the same index.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// The row itself acts as the button and starts chooseFile(). It is also kept in chooseFile_, while
// the page is returned for the constructor to stack.
QWidget* ContentPicker::importPage() {
    const auto l10n = AppLocalizations::of(parentWidget());
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    auto* row = new ListRow([this] { chooseFile(); }, page);
    row->setAccessibleName(l10n->contentChooseFile());
    row->setFixedHeight(64);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(24, 0, 24, 0);
    line->setSpacing(16);
    auto* icon = new QLabel(row);
    icon->setPixmap(brivonIcon(QStringLiteral("folder-open")).pixmap(QSize(22, 22), devicePixelRatioF()));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(l10n->contentChooseFile(), row);
    title->setProperty("textStyle", QStringLiteral("bodyMedium"));
    auto* subtitle = new QLabel(l10n->contentChooseFileSubtitle(), row);
    subtitle->setProperty("textStyle", QStringLiteral("caption"));
    texts->addStretch();
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch();
    line->addLayout(texts, 1);
    column->addWidget(row);
    chooseFile_ = row;
    auto* note = new QLabel(l10n->contentImportNote(), page);
    note->setWordWrap(true);
    note->setProperty("textStyle", QStringLiteral("caption"));
    note->setContentsMargins(24, 0, 24, 0);
    column->addWidget(note);
    column->addStretch();
    return page;
}

// Returns the page to stack and hands the button back through the reference parameter, so the
// caller can connect it. Equal stretches above and below keep it in the middle.
QWidget* ContentPicker::centredButton(const QString& text, const QString& icon, QWidget*& button) {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    auto* push = new QPushButton(brivonIcon(icon, brivonColors::onPrimaryContainer), text, page);
    push->setProperty("variant", QStringLiteral("tonal"));
    push->setIconSize(QSize(20, 20));
    column->addStretch();
    column->addWidget(push, 0, Qt::AlignCenter);
    column->addStretch();
    button = push;
    return page;
}

void ContentPicker::chooseFile() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<QString> file =
        chooseOpenFile(this, l10n->contentChooseFile(), l10n->contentChooseFile(), contentExtensions());
    // Cancelling the file dialog leaves the picker open and any earlier error message in place.
    if (!file) return;
    run(withMediaProgress(this, importAndChoose(container_, *file)));
}

// The colour sheet runs while this call waits, and the picker may be destroyed in that time. The
// guard is therefore tested before any member is touched again. Cancelling the colour only clears
// the busy state.
void ContentPicker::chooseColor() {
    const QPointer<ContentPicker> alive(this);
    setBusy(true);
    const std::optional<QRgb> colour = showColorPickerSheet(this);
    if (!alive) return;
    setBusy(false);
    if (colour) close(PaintChoice{.paint = ColorPaint::make(*colour)});
}

// Watches a job to one of three ends: a choice closes the picker, an empty outcome leaves it open
// without a message, and a failure leaves it open with the error shown so the user can try again.
// An earlier error is hidden as the new job starts.
void ContentPicker::run(QFuture<Outcome> job) {
    setBusy(true);
    error_->hide();
    state::whenFinished(job, this, [this](QFuture<Outcome> done) {
        setBusy(false);
        try {
            // result() rethrows the job's failure, which is what leads to the handler below.
            if (const Outcome choice = done.result()) close(*choice);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[media] importar falhou:" << state::errorText(error);
            const auto l10n = AppLocalizations::of(this);
            error_->setText(l10n->mediaImportFailed(l10n->failure(error)));
            error_->show();
        }
    });
}

// Keeps the flag and the bar in step; go through here rather than setting busy_ alone.
void ContentPicker::setBusy(bool busy) {
    busy_ = busy;
    busyBar_->setVisible(busy);
}

// The choice must be stored before accept(), because accepting ends the modal loop and
// showContentPicker() then reads it.
void ContentPicker::close(ContentChoice choice) {
    choice_ = std::move(choice);
    accept();
}

// Blocks until the picker ends. Dismissing it, for example with the close button that calls
// reject(), gives no choice.
std::optional<ContentChoice> showContentPicker(QWidget* view, state::Container& container, bool allowText) {
    // The picker closes with the view: its choice is the view's to apply.
    ModalDialog<ContentPicker> picker(new ContentPicker(DialogHome::of(view), container, allowText));
    picker.answerTo(view);
    if (!picker.exec()) return std::nullopt;
    return picker->choice();
}

}  // namespace brivon
