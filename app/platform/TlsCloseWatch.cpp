/*
 * Records, for each TLS connection of a watched transfer, whether the server sent its
 * close_notify. watch puts onInfo on the SSL context, onInfo sets the connection's flag, and
 * closeNotifyOf hands out that same flag, which its holder can still read after the connection is
 * freed.
 */
#include "TlsCloseWatch.h"

#include <openssl/ssl.h>

namespace brivon::tlsclose {

namespace {

using Flag = std::shared_ptr<bool>;

// Where each connection holds its flag; the connection's end lets go of it.
int flagSlot() {
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr,
                                                 [](void*, void* held, CRYPTO_EX_DATA*, int, long, void*) {
                                                     delete static_cast<Flag*>(held);
                                                 });
    return slot;
}

Flag flagOf(SSL* ssl) {
    if (auto* held = static_cast<Flag*>(SSL_get_ex_data(ssl, flagSlot()))) return *held;
    auto* held = new Flag(std::make_shared<bool>(false));
    if (SSL_set_ex_data(ssl, flagSlot(), held) != 1) {
        delete held;
        return nullptr;
    }
    return *held;
}

void onInfo(const SSL* ssl, int where, int alert) {
    // The whole mask is compared because alerts that are written share a bit with those that are
    // read. The low byte of the alert is its description.
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (alert & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
    if (const Flag flag = flagOf(const_cast<SSL*>(ssl))) *flag = true;
}

}  // namespace

CURLcode watch(CURL*, void* sslContext, void*) {
    SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(sslContext), &onInfo);
    return CURLE_OK;
}

std::shared_ptr<const bool> closeNotifyOf(CURL* easy) {
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return nullptr;
    SSL* ssl = static_cast<SSL*>(session->internals);
    // Without the callback the flag would stay false and prove nothing.
    if (SSL_CTX_get_info_callback(SSL_get_SSL_CTX(ssl)) != &onInfo) return nullptr;
    return flagOf(ssl);
}

}  // namespace brivon::tlsclose
