// The export dialog's settings form: output, size, frame rate, codec, quality, sound, range and
// mode, with the summary of what the export will give.
#include "ExportDialog.h"
#include "home/ProjectFileType.h"

#include "ExportClockText.h"
#include "ExportModeSelector.h"
#include "ExportSizeLimit.h"
#include "show/SceneNotifier.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace brivon {

namespace {

constexpr int formWidth = 460;
// The form scrolls beyond this height, or beyond what the screen leaves beside the dialog's
// title and buttons when that is more.
constexpr int formHeight = 600;
constexpr int dialogChrome = 240;
// Between the form and its scroll bar.
constexpr int scrollGap = 12;
// Binary units, 1024 to the third and second power, as doubles so that sizeText() divides without
// cutting.
constexpr double gigabyte = 1'073'741'824;
constexpr double megabyte = 1'048'576;
constexpr std::array<int, 5> frameRates{24, 25, 30, 50, 60};
// In kbit/s; 0 stands for an export without sound.
constexpr std::array<int, 5> audioRates{0, 128, 192, 256, 320};

QString sizeName(const QSizeF& size) {
    return QStringLiteral("%1×%2").arg(std::llround(size.width())).arg(std::llround(size.height()));
}

// A muted heading in capitals, with 8 pixels below it.
QLabel* sectionHeading(const QString& title, QWidget* parent) {
    auto* heading = new QLabel(title.toUpper(), parent);
    heading->setProperty("textStyle", QStringLiteral("overline"));
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    heading->setFont(font);
    heading->setContentsMargins(0, 8, 0, 8);
    return heading;
}

// A caption over a drop-down.
QWidget* labelled(const QString& caption, QComboBox* box, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(caption, holder);
    label->setProperty("textStyle", QStringLiteral("caption"));
    // The caption is a separate label that is not tied to the box, so the box carries the same
    // text for screen readers.
    box->setAccessibleName(caption);
    layout->addWidget(label);
    layout->addWidget(box);
    return holder;
}

// A typed time below 0 counts as 0.
Duration wholeMs(double seconds) {
    // Rounded to the millisecond, then held in microseconds: 2.3456 s becomes 2346 ms, stored as
    // 2,346,000.
    return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000));
}

double secondsOf(Duration d) {
    return static_cast<double>(d.count()) / 1e6;
}

}  // namespace

QString ExportDialog::fileNameFor(const QString& projectName, VideoCodec codec) {
    return projectFileType::safeStem(projectName) + u'.' + videoCodecExtension(codec);
}

QString ExportDialog::sizeText(qint64 bytes) {
    // Each limit must be exceeded, not just reached: exactly 1,048,576 bytes shows as 1024 KB, and
    // 1,610,612,736 bytes as 1.50 GB.
    if (bytes > gigabyte) return QString::number(bytes / gigabyte, 'f', 2) + QStringLiteral(" GB");
    if (bytes > megabyte) return QString::number(bytes / megabyte, 'f', 0) + QStringLiteral(" MB");
    return QString::number(bytes / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

ScenePtr ExportDialog::exportedScene() const {
    return container_.read(sceneProvider)->forOutput(outputId_);
}

// A media duration on a clip is what marks it as video here; the answer goes into the time
// estimate of the summary.
bool ExportDialog::hasVideoClips(const Scene& scene) const {
    for (const QuadMappingPtr& layer : scene.mappings)
        for (const ClipPtr& clip : layer->clips)
            if (clip->mediaDuration) return true;
    return false;
}

// Builds the widgets once and leaves it to refreshForm() to fill in the current settings. The
// controls hand their changes to setSettings(), which refreshes the form in turn. The drop-downs
// listen to activated, which Qt emits for a user's choice and not for setCurrentIndex(), so that
// refresh does not loop back through them.
void ExportDialog::buildForm() {
    auto* column = new QWidget(this);
    column->setFixedWidth(formWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    outputSection_ = new QWidget(column);
    outputSection_->setObjectName("exportOutputSection");
    auto* outputLayout = new QVBoxLayout(outputSection_);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(12);
    outputs_ = new QComboBox(outputSection_);
    outputs_->setObjectName("exportOutputs");
    outputLayout->addWidget(sectionHeading(l10n_->exportSectionOutput(), outputSection_));
    outputLayout->addWidget(labelled(l10n_->exportOutputLabel(), outputs_, outputSection_));
    layout->addWidget(outputSection_);
    connect(outputs_, &QComboBox::activated, this, [this](int index) {
        outputId_ = outputs_->itemData(index).toString();
        const OutputDefPtr output = container_.read(sceneProvider)->outputById(outputId_);
        // The new output brings its own resolution along. If the scene has lost that output since
        // the list was filled, the present resolution stays.
        setSettings(settings_.copyWith({.resolution = output ? output->resolution : settings_.resolution}));
    });

    layout->addWidget(sectionHeading(l10n_->exportSectionVideo(), column));
    resolutions_ = new QComboBox(column);
    resolutions_->setObjectName("exportResolutions");
    fps_ = new QComboBox(column);
    fps_->setObjectName("exportFps");
    for (const int rate : frameRates) fps_->addItem(QString::number(rate), rate);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(12);
    sizeRow->addWidget(labelled(l10n_->exportResolutionLabel(), resolutions_, column), 3);
    sizeRow->addWidget(labelled(l10n_->exportFpsLabel(), fps_, column), 2);
    layout->addLayout(sizeRow);
    sizeNote_ = new QLabel(column);
    sizeNote_->setObjectName("exportSizeNote");
    sizeNote_->setProperty("textStyle", QStringLiteral("caption"));
    sizeNote_->setWordWrap(true);
    sizeNote_->hide();
    layout->addWidget(sizeNote_);
    connect(resolutions_, &QComboBox::activated, this,
            [this](int index) { setSettings(settings_.copyWith({.resolution = resolutions_->itemData(index).toSizeF()})); });
    connect(fps_, &QComboBox::activated, this,
            [this](int index) { setSettings(settings_.copyWith({.fps = fps_->itemData(index).toInt()})); });

    codecs_ = new QComboBox(column);
    codecs_->setObjectName("exportCodecs");
    // The item data holds the codec as an int, the form in which refreshForm() looks it up, so the
    // casts on both sides must agree.
    codecs_->addItem(l10n_->exportCodecH264(), static_cast<int>(VideoCodec::h264));
    codecs_->addItem(l10n_->exportCodecHevc(), static_cast<int>(VideoCodec::hevc));
    codecs_->addItem(l10n_->exportCodecProres(), static_cast<int>(VideoCodec::prores));
    layout->addWidget(labelled(l10n_->exportCodecLabel(), codecs_, column));
    connect(codecs_, &QComboBox::activated, this, [this](int index) {
        setSettings(settings_.copyWith({.codec = static_cast<VideoCodec>(codecs_->itemData(index).toInt())}));
    });

    quality_ = new ValueSlider({.min = 0, .max = 100, .unit = QStringLiteral("%"), .decimals = 0}, settings_.quality * 100,
                               [this](double value) {
                                   // The slider works in percent and the settings in a share from
                                   // 0 to 1, so 73 is stored as 0.73.
                                   setSettings(settings_.copyWith({.quality = std::clamp(value / 100, 0.0, 1.0)}));
                               }, nullptr, column);
    quality_->setObjectName("exportQuality");
    layout->addWidget(quality_);

    layout->addWidget(sectionHeading(l10n_->exportSectionAudio(), column));
    audio_ = new QComboBox(column);
    audio_->setObjectName("exportAudio");
    for (const int rate : audioRates) {
        const QString text = rate == 0 ? l10n_->exportNoAudio() : rate == 192 ? l10n_->exportAacDefault(rate) : l10n_->exportAac(rate);
        audio_->addItem(text, rate);
    }
    layout->addWidget(labelled(l10n_->exportAudioTrackLabel(), audio_, column));
    connect(audio_, &QComboBox::activated, this,
            [this](int index) { setSettings(settings_.copyWith({.audioBitrateKbps = audio_->itemData(index).toInt()})); });

    layout->addWidget(sectionHeading(l10n_->exportSectionRange(), column));
    // Builds both range sliders; the member pointer says which end of the range is written. The
    // settings are copied when the slider moves, not when it is built, so other choices made
    // meanwhile are kept. A start at or past the end is not corrected here: refreshForm() disables
    // Export unless the length is above zero.
    const auto rangeSlider = [this, column](const QString& label, Duration value, Duration ExportSettings::*field) {
        return new ValueSlider({.label = label, .unit = QStringLiteral("s"), .decimals = 1}, secondsOf(value),
                               [this, field](double seconds) {
                                   ExportSettings next = settings_;
                                   next.*field = wholeMs(seconds);
                                   setSettings(next);
                               }, nullptr, column);
    };
    rangeStart_ = rangeSlider(l10n_->exportRangeStart(), settings_.start, &ExportSettings::start);
    rangeStart_->setObjectName("exportStart");
    rangeEnd_ = rangeSlider(l10n_->exportRangeEnd(), settings_.end, &ExportSettings::end);
    rangeEnd_->setObjectName("exportEnd");
    layout->addWidget(rangeStart_);
    layout->addWidget(rangeEnd_);
    lastClip_ = new QPushButton(brivonIcon(QStringLiteral("last-page"), brivonColors::primary), l10n_->exportUpToLastClip(), column);
    wholeTimeline_ = new QPushButton(brivonIcon(QStringLiteral("timeline"), brivonColors::primary), l10n_->exportWholeTimeline(), column);
    lastClip_->setObjectName("exportLastClip");
    wholeTimeline_->setObjectName("exportWholeTimeline");
    auto* rangeButtons = new QHBoxLayout;
    rangeButtons->setSpacing(8);
    for (QPushButton* button : {lastClip_, wholeTimeline_}) {
        button->setProperty("variant", QStringLiteral("text"));
        // Push buttons in a dialog are auto-default, so one with the focus would take Enter over
        // from Export.
        button->setAutoDefault(false);
        rangeButtons->addWidget(button);
    }
    rangeButtons->addStretch();
    layout->addLayout(rangeButtons);
    connect(lastClip_, &QPushButton::clicked, this, [this] {
        // The start goes back to 0 as well, which drops a range narrowed before.
        setSettings(settings_.copyWith({.start = Duration(0), .end = exportedScene()->contentLength()}));
    });
    connect(wholeTimeline_, &QPushButton::clicked, this, [this] {
        setSettings(settings_.copyWith({.start = Duration(0), .end = exportedScene()->timelineLength()}));
    });

    layout->addWidget(sectionHeading(l10n_->exportSectionMode(), column));
    mode_ = new ExportModeSelector(column);
    mode_->setObjectName("exportMode");
    modeHint_ = new QLabel(column);
    modeHint_->setProperty("textStyle", QStringLiteral("caption"));
    modeHint_->setWordWrap(true);
    layout->addWidget(mode_);
    layout->addWidget(modeHint_);
    connect(mode_, &ExportModeSelector::modeChanged, this, [this](ExportMode mode) { setSettings(settings_.copyWith({.mode = mode})); });

    auto* summaryFrame = new QFrame(column);
    summaryFrame->setProperty("summary", true);
    auto* summaryLayout = new QHBoxLayout(summaryFrame);
    summaryLayout->setContentsMargins(12, 12, 12, 12);
    summaryLayout->setSpacing(12);
    auto* info = new QLabel(summaryFrame);
    info->setPixmap(brivonIcon(QStringLiteral("info"), brivonColors::onSurfaceVariant).pixmap(20, 20));
    info->setAlignment(Qt::AlignTop);
    summary_ = new QLabel(summaryFrame);
    summary_->setObjectName("exportSummary");
    summary_->setWordWrap(true);
    summary_->setProperty("textStyle", QStringLiteral("bodySmall"));
    summaryLayout->addWidget(info);
    summaryLayout->addWidget(summary_, 1);
    layout->addWidget(summaryFrame);

    auto* scroll = new QScrollArea(this);
    scroll->setProperty("plain", true);
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar and the gap is added to the column's width, so the bar does not
    // cover the fields.
    scroll->setFixedWidth(formWidth + scrollGap + scroll->verticalScrollBar()->sizeHint().width());
    // The dialog is not shown yet, so the parent's screen is measured, or the primary one without
    // a parent. With no screen the room counts as 0 and formHeight decides.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int roomy = screen ? screen->availableGeometry().height() - dialogChrome : 0;
    // The minimum height is the form's own, up to the larger of formHeight and the screen's room.
    // With 1080 pixels available the room is 840, so a form of 900 gets 840 and one of 700 gets
    // 700; with 768 available the room is 528 and the limit is 600. The column must be filled by
    // now, as its size hint is measured here.
    scroll->setMinimumHeight(std::min(column->sizeHint().height(), std::max(formHeight, roomy)));
    // setWidget() turns the column's background filling on, so it is switched off after that call
    // and the dialog's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    formPage_ = scroll;
}

void ExportDialog::setSettings(const ExportSettings& settings) {
    // settings_ holds the limited size, and a change of codec or range passes it back unchanged,
    // so only a resolution that differs counts as a new request. If 8000×4500 is asked for and a
    // codec cuts it, askedResolution_ keeps the full size, and a codec without that limit brings
    // it back.
    if (settings.resolution != settings_.resolution) askedResolution_ = settings.resolution;
    settings_ = settings;
    settings_.resolution = ExportSizeLimit::of(askedResolution_, settings_.codec).size;
    refreshForm();
}

// Writes the settings and the current scene into the form. It runs after each change of the
// settings and, while the form is shown, of the scene, so repeating it must be harmless.
void ExportDialog::refreshForm() {
    const ScenePtr whole = container_.read(sceneProvider);
    const ScenePtr scene = whole->forOutput(outputId_);
    // An output id that the scene does not have falls back to the first output, so the list of
    // outputs must not be empty.
    const OutputDefPtr output = whole->outputById(outputId_) ? whole->outputById(outputId_) : whole->outputs.front();

    outputSection_->setVisible(whole->outputs.size() > 1);
    {
        // Clearing and refilling moves the current index; the blocker keeps those changes from
        // being signalled until the scope ends.
        const QSignalBlocker blocker(outputs_);
        outputs_->clear();
        for (const OutputDefPtr& o : whole->outputs) outputs_->addItem(l10n_->exportOutputItem(o->name, sizeName(o->resolution)), o->id);
        // findData() gives -1 for a value not in the list; the first item is shown then, here and
        // in the other drop-downs.
        outputs_->setCurrentIndex(std::max(0, outputs_->findData(outputId_)));
    }
    {
        const QSignalBlocker blocker(resolutions_);
        resolutions_->clear();
        // The output's own size comes first and a preset equal to it is left out: an output of
        // 1920×1080 has no separate Full HD item.
        resolutions_->addItem(l10n_->exportProjectResolution(sizeName(output->resolution)), output->resolution);
        const std::array<std::pair<QString, QSizeF>, 6> presets{
            std::pair{l10n_->exportPresetHd(), QSizeF(1280, 720)},     std::pair{l10n_->exportPresetFullHd(), QSizeF(1920, 1080)},
            std::pair{l10n_->exportPresetWxga(), QSizeF(1280, 800)},   std::pair{l10n_->exportPresetXga(), QSizeF(1024, 768)},
            std::pair{l10n_->exportPresetWuxga(), QSizeF(1920, 1200)}, std::pair{l10n_->exportPreset4k(), QSizeF(3840, 2160)}};
        for (const auto& [name, size] : presets)
            if (size != output->resolution) resolutions_->addItem(name, size);
        // Looks for the size asked for, not the limited one, so the choice stays visible while
        // sizeNote_ names the size the export will have.
        resolutions_->setCurrentIndex(std::max(0, resolutions_->findData(askedResolution_)));
    }
    const ExportSizeLimit limit = ExportSizeLimit::of(askedResolution_, settings_.codec);
    switch (limit.reason) {
    case ExportSizeLimit::Reason::none:
        sizeNote_->clear();
        break;
    case ExportSizeLimit::Reason::codec:
        sizeNote_->setText(l10n_->exportSizeCodecNote(sizeName(limit.size), ExportSizeLimit::largestSide(settings_.codec)));
        break;
    case ExportSizeLimit::Reason::memory:
        sizeNote_->setText(l10n_->exportSizeMemoryNote(sizeName(limit.size)));
        break;
    }
    sizeNote_->setVisible(limit.reason != ExportSizeLimit::Reason::none);
    {
        const QSignalBlocker fps(fps_);
        fps_->setCurrentIndex(std::max(0, fps_->findData(settings_.fps)));
        const QSignalBlocker codecs(codecs_);
        codecs_->setCurrentIndex(std::max(0, codecs_->findData(static_cast<int>(settings_.codec))));
        const QSignalBlocker audio(audio_);
        audio_->setCurrentIndex(std::max(0, audio_->findData(settings_.audioBitrateKbps)));
    }
    // Quality is not offered for prores; its value is kept and shows again with the other codecs.
    quality_->setVisible(settings_.codec != VideoCodec::prores);
    // Bits per second shown as megabits with one decimal: 12,340,000 reads 12.3.
    quality_->setLabel(l10n_->exportQualityMbps(QString::number(static_cast<double>(settings_.videoBitrate()) / 1e6, 'f', 1)));
    quality_->setValue(settings_.quality * 100);

    // The sliders reach to the timeline's end, or to the chosen end when that is later, as after
    // the timeline was shortened. The ranges are set before the values, so that these meet the new
    // range and not the old one.
    const double rangeEnd = std::max(secondsOf(settings_.end), secondsOf(scene->timelineLength()));
    rangeStart_->setRange(0, rangeEnd);
    rangeEnd_->setRange(0, rangeEnd);
    rangeStart_->setValue(secondsOf(settings_.start));
    rangeEnd_->setValue(secondsOf(settings_.end));
    // Without content the button would set a range from 0 to 0.
    lastClip_->setEnabled(scene->contentLength() != Duration(0));

    mode_->setMode(settings_.mode);
    const Duration length = settings_.length();
    switch (settings_.mode) {
    case ExportMode::precise:
        modeHint_->setText(l10n_->exportPreciseHint());
        break;
    case ExportMode::fast:
        modeHint_->setText(l10n_->exportRealtimeHint(exportClockText(length)));
        break;
    case ExportMode::native:
        modeHint_->setText(l10n_->exportNativeHint());
        break;
    }
    // Uses settings_.resolution, so the summary tells the size after the limit while the drop-down
    // tells the size before it.
    summary_->setText(l10n_->exportSummary(exportClockText(length), sizeName(settings_.resolution), settings_.fps,
                                           sizeText(settings_.estimateBytes(length)),
                                           exportClockText(settings_.estimateTime(length, hasVideoClips(*scene)))));
    // start() tests the same conditions itself, as it can be called without the button.
    export_->setEnabled(length > Duration(0) && !starting_);
}

}  // namespace brivon
