#include "ModalDialog.h"

namespace brivon {

void closeWithOpener(QDialog& dialog, QObject& opener) {
    QObject::connect(&opener, &QObject::destroyed, &dialog, [&dialog] {
        // A dialog opened over this one (a file chooser from a picker) closes first.
        for (QDialog* over : dialog.findChildren<QDialog*>())
            if (over->isVisible()) over->reject();
        dialog.reject();
    });
}

}  // namespace brivon
