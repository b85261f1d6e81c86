/*
 * Runs each output as a window plus a sink that draws into it, kept as a pair in outputs_ under
 * the output's id. Opening closes the old output of that id, picks a sink, shows the window, wires
 * the sink, stores the pair and reports its size. Closing takes the pair out of outputs_ before
 * tearing it down. Screen signals are gathered into one pass that closes outputs whose screen is
 * gone and refits the rest. A sink that reports failure later is swapped for an app-drawn one
 * inside the same window.
 */
#include "OutputWindowManager.h"

#include "GlOutputSink.h"
#include "NativeOutputPreference.h"
#include "Screens.h"
#include "UiEngineOutputSink.h"

#include "GlOutputRenderer.h"

#include "channels/ChannelNames.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace brivon::host {

namespace {
const QString firstOutput = QStringLiteral("out-1");
}  // namespace

OutputWindowManager::OutputWindowManager(ui::Entrypoints entrypoints, QObject* parent)
    : QObject(parent), entrypoints_(std::move(entrypoints)) {}

OutputWindowManager::~OutputWindowManager() = default;

void OutputWindowManager::attachMain(const ui::Messenger& messenger) {
    displayChannel_ = std::make_unique<ui::MethodChannel>(channelNames::display, messenger);
    displayChannel_->setMethodCallHandler(
        [this](const ui::MethodCall& call, const ui::MethodResponder& respond) { handleDisplayCall(call, respond); });
    filesChannel_ = std::make_unique<ui::MethodChannel>(channelNames::files, messenger);
    filesChannel_->setMethodCallHandler(
        [this](const ui::MethodCall& call, const ui::MethodResponder& respond) { handleFilesCall(call, respond); });

    // Screens that are present at the start give no screenAdded signal, so they are followed here.
    for (QScreen* screen : QGuiApplication::screens()) followScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        followScreen(screen);
        scheduleScreensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &OutputWindowManager::scheduleScreensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &OutputWindowManager::scheduleScreensChanged);

    const auto external = screens::external();
    if (!external.isEmpty()) openWindow(firstOutput, screens::nameOf(external.first()));
    // Called without a further test: an "out-1" opened meanwhile is reopened as a window.
    if (qEnvironmentVariable("BRIVON_OUTPUT") == QLatin1String("1") && !outputs_.contains(firstOutput))
        QTimer::singleShot(1000, this, [this] { openWindow(firstOutput); });
}

void OutputWindowManager::openWindow(const QString& outputId, const std::optional<QString>& displayId) {
    // The old output closes before a sink is made, so when no sink can be made the id stays
    // closed.
    closeWindow(outputId);
    auto sink = makeSink(outputId);
    if (!sink) return;

    QScreen* screen = displayId ? screens::named(*displayId) : nullptr;
    auto output = std::make_unique<Output>();
    output->window = std::make_unique<OutputWindow>(outputId, screen, sink->createView());
    OutputWindow& window = *output->window;
    // The new output is not in outputs_ yet, so the count covers only the other open outputs.
    placeWindow(window, static_cast<qsizetype>(outputs_.size()));
    logOpened(outputId, displayId, window);

    if (screen) output->screenName = screens::nameOf(screen);
    output->sink = std::move(sink);
    adopt(outputId, *output->sink);

    // Connected only now, so resizes while the window is being shown are not reported one by one;
    // reportSize below sends the size once the output is stored and can be found.
    connect(&window, &OutputWindow::resized, this, [this, outputId] { reportSize(outputId, true); });
    // The id is looked up from the window, so a close event can only close the output that still
    // holds this window.
    connect(&window, &OutputWindow::closing, this, [this, &window] {
        if (const auto id = this->outputId(&window)) closeWindow(*id);
    });
    outputs_[outputId] = std::move(output);
    reportSize(outputId);
}

// Used for the first sink and for its replacement after a failure. The stored state goes out at
// once, so the picture does not depend on another setScene from the app, and goes out again when
// onReady runs.
void OutputWindowManager::adopt(const QString& outputId, OutputSink& sink) {
    sendLastScene(outputId, sink);
    // The callbacks live inside the sink, so the sink outlives every call of them.
    sink.onReady = [this, outputId, &sink] { sendLastScene(outputId, sink); };
    sink.onFailed = [this, outputId, &sink] {
        const OutputSink* failed = &sink;
        // Deferred to the event loop because the fallback destroys the failed sink, and with it
        // the function that is running here.
        QTimer::singleShot(0, this, [this, outputId, failed] { fallBackToAppDrawn(outputId, failed); });
    };
}

// The failed pointer is only compared, never dereferenced: between the failure and this call the
// output may have been closed or given another sink, and then nothing happens.
void OutputWindowManager::fallBackToAppDrawn(const QString& outputId, const OutputSink* failed) {
    const auto found = outputs_.find(outputId);
    if (found == outputs_.end() || found->second->sink.get() != failed) return;
    Output& output = *found->second;
    qWarning().noquote() << QStringLiteral("[brivon] saída %1: o contexto OpenGL da janela falhou; a saída passa a ser desenhada pelo app")
                                .arg(outputId);
    // The replacement is made before anything is taken down; when its engine does not start, the
    // window keeps the sink and content it has.
    std::unique_ptr<OutputSink> drawn = UiEngineOutputSink::start(outputId, entrypoints_);
    if (!drawn) return;
    output.window->setContent(drawn->createView());
    output.sink->close();
    // From here setScene finds the new sink in outputs_, and adopt hands it the last state.
    output.sink = std::move(drawn);
    adopt(outputId, *output.sink);
}

void OutputWindowManager::sendLastScene(const QString& outputId, OutputSink& sink) const {
    if (const auto last = lastScenes_.find(outputId); last != lastScenes_.end()) sink.send(last->second);
}

// The engine sink covers both a preference against the GPU sink and a null from makeGpuSink. The
// result is null only when the engine does not start either.
std::unique_ptr<OutputSink> OutputWindowManager::makeSink(const QString& outputId) {
    std::unique_ptr<OutputSink> sink;
    if (nativeOutputPreference()) sink = makeGpuSink(outputId);
    if (!sink) sink = UiEngineOutputSink::start(outputId, entrypoints_);
    return sink;
}

std::unique_ptr<OutputSink> OutputWindowManager::makeGpuSink(const QString&) {
    // Tried before the window opens: without an OpenGL 3.3 core context or the programs, the
    // output is drawn by the app instead.
    if (!GlOutputRenderer::available()) return nullptr;
    // The root the app reports with a later "ready" reaches renderers made before it.
    auto renderer = std::make_shared<GlOutputRenderer>(
        [self = QPointer<OutputWindowManager>(this)] { return self ? self->mediaRoot() : QString(); });
    return std::make_unique<GlOutputSink>(std::move(renderer), &pacer_);
}

void OutputWindowManager::placeWindow(OutputWindow& window, qsizetype openCount) {
    if (!window.isWindowed()) {
        window.showFullScreen();
    } else {
        // Each output already open, full-screen ones included, shifts the window by 40, so titles
        // stay visible: x is 80 with none open, 120 with one and 160 with two.
        window.move(80 + 40 * static_cast<int>(openCount), 80);
        window.show();
    }
    window.raise();
    window.activateWindow();
}

void OutputWindowManager::logOpened(const QString& outputId, const std::optional<QString>& displayId,
                                    const QWidget& window) {
    QString frame;
    // The temporary QDebug ends with this statement, so its text is complete in frame before the
    // log line uses it.
    QDebug(&frame).nospace() << window.frameGeometry();
    const QScreen* screen = window.screen();
    qInfo().noquote() << QStringLiteral("[brivon] saída %1 em %2: frame=%3 visível=%4 tela=%5")
                             .arg(outputId, displayId.value_or(QStringLiteral("janela")), frame,
                                  QString::number(window.isVisible() ? 1 : 0),
                                  screen ? screens::nameOf(screen) : QStringLiteral("-"));
}

void OutputWindowManager::closeWindow(const QString& outputId) {
    const auto found = outputs_.find(outputId);
    if (found == outputs_.end()) return;
    // Taken out of outputs_ first, so whatever runs during the teardown no longer finds this
    // output.
    const std::unique_ptr<Output> output = std::move(found->second);
    outputs_.erase(found);

    // close() makes the window emit closing; without this the manager would be called back for a
    // window it is already closing.
    disconnect(output->window.get(), nullptr, this, nullptr);
    output->window->close();
    // This may run inside the window's own close event.
    output->window.release()->deleteLater();
    output->sink->close();
    sendToApp(QStringLiteral("displayDisconnected"), ui::ChannelValue::Map{{QStringLiteral("outputId"), outputId}});
}

void OutputWindowManager::closeAll() {
    // outputIds returns a copy, so closeWindow may erase from outputs_ during the loop.
    for (const QString& id : outputIds()) closeWindow(id);
}

// Keeps the size and scale in output.connected even while the app is not ready and the message is
// dropped; appReady sends them from there.
void OutputWindowManager::reportSize(const QString& outputId, bool onlyWhenChanged) {
    const auto found = outputs_.find(outputId);
    if (found == outputs_.end()) return;
    Output& output = *found->second;
    QSize size = output.window->size();
    if (size.isEmpty()) size = output.window->frameGeometry().size();
    ui::ChannelValue::Map connected{
        {QStringLiteral("width"), static_cast<double>(size.width())},
        {QStringLiteral("height"), static_cast<double>(size.height())},
        {QStringLiteral("scale"), output.window->devicePixelRatioF()},
    };
    // Qt also reports resizes that leave the size as it was.
    if (onlyWhenChanged && connected == output.connected) return;
    // Stored without the output id, so the comparison above sees width, height and scale alone;
    // the id is added only to the map that is sent.
    output.connected = connected;
    connected.insert_or_assign(QStringLiteral("outputId"), outputId);
    sendToApp(QStringLiteral("displayConnected"), connected);
}

void OutputWindowManager::followScreen(QScreen* screen) {
    // Qt drops the connection together with the screen, so a removed screen needs no undoing.
    connect(screen, &QScreen::geometryChanged, this, &OutputWindowManager::scheduleScreensChanged);
}

void OutputWindowManager::scheduleScreensChanged() {
    // One change of the screens comes as several signals; the app hears of it once.
    if (screensChangePending_) return;
    screensChangePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a change signalled while it runs schedules another one.
        screensChangePending_ = false;
        screensChanged();
    });
}

// Closing comes before opening: when "out-1" loses its screen, it is closed here and can move to
// another free external screen in the same pass.
void OutputWindowManager::screensChanged() {
    sendToApp(QStringLiteral("displaysChanged"));

    QStringList names;
    for (const QScreen* screen : QGuiApplication::screens()) names.append(screens::nameOf(screen));
    for (const QString& id : outputIds()) {
        const Output& output = *outputs_.at(id);
        // A screen that went and came back under the same name is a new screen: its window went
        // with the old one.
        if (output.screenName && (!names.contains(*output.screenName) || !output.window->coveredScreen()))
            closeWindow(id);
    }
    for (const auto& [id, output] : outputs_) output->window->fitScreen();

    if (outputs_.contains(firstOutput)) return;
    for (const QScreen* screen : screens::external()) {
        const QString name = screens::nameOf(screen);
        // A windowed output has no screenName and so never takes a screen; a covering output does,
        // whatever its id.
        const bool taken = std::any_of(outputs_.begin(), outputs_.end(),
                                       [&](const auto& entry) { return entry.second->screenName == name; });
        if (!taken) {
            openWindow(firstOutput, name);
            return;
        }
    }
}

QStringList OutputWindowManager::outputIds() const {
    QStringList ids;
    for (const auto& [id, output] : outputs_) ids.append(id);
    return ids;
}

std::optional<QString> OutputWindowManager::outputId(const QWidget* window) const {
    for (const auto& [id, output] : outputs_)
        if (output->window.get() == window) return id;
    return std::nullopt;
}

OutputWindow* OutputWindowManager::window(const QString& outputId) const {
    const auto found = outputs_.find(outputId);
    return found == outputs_.end() ? nullptr : found->second->window.get();
}

}  // namespace brivon::host
