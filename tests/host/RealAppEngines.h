#pragma once

#include "HostTestSupport.h"

#include "AppEntrypoints.h"
#include "shell/BrivonApp.h"

namespace brivon::testing {

// The real app in the main engine and in the output windows' engines, the real host between
// them; the outputs are drawn by the app, whose pixels the tests read.
class RealAppEngines {
public:
    RealAppEngines() {
        main.run(ui::mainEntrypoint);
        manager.attachMain(main.hostMessenger());
    }

    BrivonApp* root() const { return main.surface()->findChild<BrivonApp*>(); }

private:
    static bool prepare() {
        QApplication::setQuitOnLastWindowClosed(false);
        setNativeOutput(false);
        return true;
    }
    bool prepared_ = prepare();

public:
    ui::UiEngine main{QStringLiteral("brivon"), appEntrypoints()};
    host::OutputWindowManager manager{appEntrypoints()};
};

}  // namespace brivon::testing
