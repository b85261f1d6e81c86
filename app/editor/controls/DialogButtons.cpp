#include "DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace brivon {

DialogButtons makeDialogButtons(QDialog& dialog, const QString& cancelText, const QString& confirmText) {
    auto* cancel = new QPushButton(cancelText, &dialog);
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmText, &dialog);
    confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

}  // namespace brivon
