/*
 * Pairs each entrypoint name with what starts it: a lambda that makes a MainApp from the context,
 * and outputMain passed directly.
 */
#include "AppEntrypoints.h"

#include "output/OutputMain.h"
#include "shell/MainApp.h"

namespace brivon {

ui::Entrypoints appEntrypoints() {
    return {
        {QString::fromLatin1(ui::mainEntrypoint),
         [](const ui::AppContext& context) -> std::unique_ptr<ui::AppInstance> {
             return std::make_unique<MainApp>(context);
         }},
        {QString::fromLatin1(ui::outputEntrypoint), outputMain},
    };
}

}  // namespace brivon
