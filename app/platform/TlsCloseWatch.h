#pragma once

#include <curl/curl.h>

#include <memory>

namespace brivon::tlsclose {

// libcurl takes a TLS connection that the server closes without its close_notify as one that
// ended well: an answer whose only end is the close cannot tell being whole from being cut.
// `watch`, as a transfer's CURLOPT_SSL_CTX_FUNCTION, has each TLS connection note the
// close_notify it reads.
CURLcode watch(CURL* easy, void* sslContext, void* unused);

// Whether the server of the transfer's TLS connection has sent its close_notify, read at the end
// of the transfer; none when the transfer has no watched TLS connection. Called from one of
// libcurl's callbacks for that transfer, while its connection is up.
std::shared_ptr<const bool> closeNotifyOf(CURL* easy);

}  // namespace brivon::tlsclose
