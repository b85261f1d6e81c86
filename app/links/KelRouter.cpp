#include "KelRouter.h"

namespace brivon {

bool KelRouter::handle(const QUrl& link) const {
    Q_UNUSED(link);
    return false;
}

}  // namespace brivon
