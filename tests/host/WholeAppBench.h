#pragma once

#include "AppEntrypoints.h"
#include "TestSupport.h"

#include "channels/HostChannels.h"
#include "editor/screen/EditorScreen.h"
#include "home/OpenProject.h"
#include "output/OutputWindowManager.h"
#include "project/ProjectStore.h"
#include "settings/PreferenceStore.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"
#include "uiengine/UiEngine.h"

#include <QApplication>
#include <QSize>

#include <cstdio>
#include <memory>

namespace brivon::testing {

// The whole application for the benches, in a QApplication the caller made: the main window at
// `size` and out-1 on MON-2, drawn on the GPU or by the app.
class WholeAppBench {
public:
    WholeAppBench(bool gpu, QSize size) : prepared_(prepare(gpu)) {
        main.run(ui::mainEntrypoint);
        outputs.attachMain(main.hostMessenger());
        QWidget* window = main.surface()->window();
        window->resize(size);
        window->show();
    }

    BrivonApp* root() const { return main.surface()->findChild<BrivonApp*>(); }

    // Whether the app and out-1 are there; said when not.
    bool started() const {
        if (root() && outputs.window("out-1")) return true;
        std::fprintf(stderr, "[bench] app ou saída out-1 ausente\n");
        return false;
    }

    // A new project open in the editor; false (and said why) when the app, out-1 or the editor is
    // missing.
    bool openNewProject(const QString& name) {
        if (!started()) return false;
        BrivonApp* app = root();
        state::Container& container = app->container();
        const ProjectPtr project = await(container.read(projectStoreProvider)->create(name));
        static_cast<void>(openProject(app, container, project->id));
        if (!runUntil([&] {
                const auto* editor = app->findChild<EditorScreen*>();
                return editor && editor->isVisible();
            })) {
            std::fprintf(stderr, "[bench] editor não abriu\n");
            return false;
        }
        return true;
    }

    // The host's channels the main window opens (audio capture, export, waveforms and the rest),
    // for a bench that needs them.
    void openHostChannels() { channels_ = std::make_unique<host::HostChannels>(main.hostMessenger()); }

private:
    static bool prepare(bool gpu) {
        QApplication::setQuitOnLastWindowClosed(false);
        PreferenceStore().setFlag(QStringLiteral("nativeOutput"), gpu);
        return true;
    }
    bool prepared_;

public:
    ui::UiEngine main{QStringLiteral("brivon"), appEntrypoints()};
    host::OutputWindowManager outputs{appEntrypoints()};

private:
    // After the engine: closed before it.
    std::unique_ptr<host::HostChannels> channels_;
};

}  // namespace brivon::testing
