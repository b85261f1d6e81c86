#pragma once

#include <QByteArray>

namespace brivon::httptrust {

// One more certificate authority (PEM) trusted by every https exchange of the process, beside the
// system's store; empty trusts the system's store alone. For tests with a certificate of their own:
// verification itself is never turned off.
void setExtraAuthority(const QByteArray& pem);
QByteArray extraAuthority();

}  // namespace brivon::httptrust
