#include "OutputMain.h"

#include "OutputApp.h"
#include "platform/EngineStart.h"
#include "state/Container.h"

#include <QPointer>

#include <stdexcept>

namespace brivon {

namespace {

// What an output engine keeps: its container, and the app drawn from it.
class OutputInstance : public ui::AppInstance {
public:
    explicit OutputInstance(const ui::AppContext& context)
        : container_(engineOverrides(context.messenger, initEngineMediaStore())) {
        if (!context.surface)
            throw std::runtime_error("[brivon] a engine de saída precisa de uma superfície de widgets");
        app_ = new OutputApp(container_, context.surface);
        mountOnSurface(*context.surface, app_);
    }

    ~OutputInstance() override {
        // The view and its pool go before the holders they read.
        delete app_.data();
    }

private:
    state::Container container_;
    QPointer<OutputApp> app_;
};

}  // namespace

std::unique_ptr<ui::AppInstance> outputMain(const ui::AppContext& context) {
    return std::make_unique<OutputInstance>(context);
}

}  // namespace brivon
