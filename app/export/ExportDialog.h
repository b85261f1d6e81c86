#pragma once

#include "ExportProgress.h"
#include "ExportSettings.h"
#include "model/Scene.h"
#include "state/Subscription.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace brivon {

class AppLocalizations;
class ExportModeSelector;
class ValueSlider;
class VideoExporter;

namespace state {
class Container;
}

// The export dialog of the open project: the settings form with its summary, the file to write,
// the export's progress, and the editor put back as it was when the export ends. Modal; a click
// outside does not close it.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // The file to write, asked of the user: the suggested name and the one file-type filter;
    // empty when the user cancels.
    using SaveDialog = std::function<QString(QWidget* parent, const QString& suggestedName, const QString& filter)>;

    // Asked of the user when some media files cannot be read: whether to export without the
    // layers that show them.
    using MissingMediaQuestion = std::function<bool(QWidget* parent, const QStringList& files)>;

    ExportDialog(state::Container& container, QString projectName, QWidget* parent = nullptr);
    ~ExportDialog() override;

    void setSaveDialog(SaveDialog dialog) { saveDialog_ = std::move(dialog); }
    void setMissingMediaQuestion(MissingMediaQuestion question) { missingMediaQuestion_ = std::move(question); }
    const ExportSettings& settings() const { return settings_; }
    const QString& outputId() const { return outputId_; }
    // The record shown, none while the form is shown.
    const std::optional<ExportProgress>& shownProgress() const { return progress_; }
    const std::optional<QString>& outputPath() const { return outputPath_; }

    // The project name with \ / : * ? " < > | made "_", then the codec's extension.
    static QString fileNameFor(const QString& projectName, VideoCodec codec);
    // The size text of the summary: GB with two decimals, MB or KB with none.
    static QString sizeText(qint64 bytes);
    // The remaining time of an export, known only above 2 % and before the end.
    static std::optional<Duration> remainingOf(const ExportProgress& record);

    // The export, as the "Export…" button starts it.
    void start();
    // While running: cancels the export.
    void cancelExport();

protected:
    void reject() override;
    // Enter in a number field confirms the field, which it has done already; only elsewhere does
    // it press the default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The form.
    void buildForm();
    void setSettings(const ExportSettings& settings);
    void refreshForm();
    ScenePtr exportedScene() const;
    bool hasVideoClips(const Scene& scene) const;
    // The start, after the scene is ready.
    void startWith(ScenePtr scene);
    void showProgress(const ExportProgress& record);
    void onRecord(const ExportProgress& record);
    void restore();

    state::Container& container_;
    QString projectName_;
    std::shared_ptr<const AppLocalizations> l10n_;
    ExportSettings settings_;
    // The resolution chosen, which settings_ holds as large as the codec and memory allow.
    QSizeF askedResolution_;
    QString outputId_;
    std::optional<ExportProgress> progress_;
    std::optional<QString> outputPath_;
    QPointer<VideoExporter> exporter_;
    SaveDialog saveDialog_;
    MissingMediaQuestion missingMediaQuestion_;
    bool starting_ = false;
    Duration playheadBefore_{0};
    QVariantMap properties_;
    state::Subscription sceneSubscription_;

    QLabel* title_ = nullptr;
    QLabel* titleIcon_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QWidget* outputSection_ = nullptr;
    QComboBox* outputs_ = nullptr;
    QComboBox* resolutions_ = nullptr;
    QLabel* sizeNote_ = nullptr;
    QComboBox* fps_ = nullptr;
    QComboBox* codecs_ = nullptr;
    ValueSlider* quality_ = nullptr;
    QComboBox* audio_ = nullptr;
    ValueSlider* rangeStart_ = nullptr;
    ValueSlider* rangeEnd_ = nullptr;
    QPushButton* lastClip_ = nullptr;
    QPushButton* wholeTimeline_ = nullptr;
    ExportModeSelector* mode_ = nullptr;
    QLabel* modeHint_ = nullptr;
    QLabel* summary_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* doneRow_ = nullptr;
    QLabel* donePath_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Shows the export dialog for the open project over the page of `view` and returns when it
// closes; does nothing while no project is open. The editor's project menu calls it; the dialog
// outlives `view`.
void showExportDialog(QWidget* view, state::Container& container);

}  // namespace brivon
