#include "AppEntrypoints.h"

namespace brivon {

ui::Entrypoints appEntrypoints() {
    return {};
}

}  // namespace brivon
