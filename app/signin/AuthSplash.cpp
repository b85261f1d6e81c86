/*
 * Lays out one SVG symbol in the middle of an otherwise empty page.
 */
#include "AuthSplash.h"

#include "theme/SvgPicture.h"

#include <QVBoxLayout>

namespace brivon {

AuthSplash::AuthSplash(const QString& assetFolder, QWidget* parent) : QWidget(parent) {
    setProperty("page", true);
    auto* layout = new QVBoxLayout(this);
    // The path added here starts with a slash, so assetFolder is expected without one at its end.
    layout->addWidget(new SvgPicture(assetFolder + QStringLiteral("/brand/brivon-symbol.svg"), 72, this), 0,
                      Qt::AlignCenter);
}

}  // namespace brivon
