/*
 * Makes random ids; bounded(256) excludes 256, so each draw fits one byte, 0 to 255.
 */
#include "RandomHexId.h"

#include <QRandomGenerator>

namespace brivon {

QString randomHexId() {
    QByteArray bytes(16, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace brivon
