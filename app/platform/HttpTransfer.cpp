#include "HttpTransfer.h"

#include "AppVersion.h"
#include "CurlMulti.h"
#include "HttpTrust.h"
#include "TlsCloseWatch.h"

#include <QPointer>

#include <algorithm>

namespace brivon {

namespace {

constexpr qint64 longestLine = 8 * 1024;
constexpr qint64 largestHead = 64 * 1024;
// What may come between two body bytes: a chunk's size line (extensions included) or a trailer
// line, with the line ends around it. libcurl passes over chunk extensions without a bound.
constexpr qint64 longestFraming = longestLine + 64;

bool sameName(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of one header, or empty; several different values of it make `conflict` true.
QByteArray onlyValue(const HttpHeaders& headers, const char* name, bool& conflict) {
    QByteArray found;
    bool seen = false;
    for (const auto& [key, value] : headers) {
        if (!sameName(key, name)) continue;
        if (seen && value != found) conflict = true;
        found = value;
        seen = true;
    }
    return found;
}

// Digits only: "+5", " 5" or "5.0" are no length.
qint64 decimal(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 18) return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// libcurl sends names and values as they are given: one that would end its line is refused.
bool safeHeaders(const HttpRequest& request) {
    const auto clean = [](const QByteArray& text) {
        return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
    };
    for (const auto& [name, value] : request.headers)
        if (!clean(name) || !clean(value) || name.isEmpty() || name.contains(':') || name.contains(' ') ||
            name.contains(';'))
            return false;
    return !request.method.isEmpty() && clean(request.method) && !request.method.contains(' ');
}

bool setsItself(const QByteArray& name) {
    return sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Connection") ||
           sameName(name, "Transfer-Encoding") || sameName(name, "Expect");
}

}  // namespace

HttpTransfer::HttpTransfer(const HttpRequest& request, qint64 bufferBytes, HttpRoute route, QObject* parent)
    : QObject(parent), bodiless_(request.method == "HEAD"),
      overTls_(request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0), bufferBytes_(bufferBytes) {
    const QString scheme = request.url.scheme().toLower();
    QString refusal;
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        refusal = QStringLiteral("esquema não suportado");
    else if (!safeHeaders(request))
        refusal = QStringLiteral("cabeçalho com quebra de linha recusado");
    start(request, route, refusal);
}

HttpTransfer::~HttpTransfer() {
    release();
}

void HttpTransfer::start(const HttpRequest& request, HttpRoute route, const QString& refusal) {
    if (!refusal.isEmpty()) return fail(refusal);
    easy_ = curl_easy_init();
    if (!easy_) return fail(QStringLiteral("libcurl indisponível"));
    const QByteArray url = request.url.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer whose name is still being looked up must not wait for the lookup.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // The body's bytes as they come, framing included, and a call after each round of reads that
    // may end the transfer. Verbose only feeds onDebug, which libcurl then calls for every
    // info line and TLS record too: a small cost, nothing is printed.
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &HttpTransfer::onDebug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    // What a proxy answers to CONNECT is not the server's answer.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &tlsclose::watch);
    // This computer is never reached through a proxy; each redirect's hop is a transfer of its own.
    if (route == HttpRoute::direct || isThisComputer(request.url.host())) curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    const QByteArray extra = httptrust::extraAuthority();
    if (!extra.isEmpty()) {
        curl_blob blob{.data = const_cast<char*>(extra.constData()), .len = static_cast<size_t>(extra.size()),
                       .flags = CURL_BLOB_COPY};
        curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(easy_, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    }

    const QByteArray& method = request.method;
    const bool carriesBody = !request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (bodiless_) {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (carriesBody) {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    if (method != "GET" && method != "HEAD" && method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.constData());

    // An empty line turns off what libcurl would add of its own; "name;" sends an empty value.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    for (const auto& [name, value] : request.headers) {
        if (setsItself(name)) continue;
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headerList_ = curl_slist_append(headerList_, line.constData());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (findHeader(request.headers, "User-Agent").isEmpty()) {
        const std::optional<PackageInfo> package = PackageInfo::current();
        const QByteArray agent = "Brivon/" + (package ? package->version.toLatin1() : QByteArray("0"));
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.constData());
    }
    stage_ = Stage::running;
    multi_ = &CurlMulti::ofThisThread();
    multi_->add(easy_, [this](CURLcode result) { finished(result); });
    inMulti_ = true;
}

size_t HttpTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    return static_cast<HttpTransfer*>(self)->headerLine(QByteArray(data, static_cast<qsizetype>(bytes))) ? bytes : 0;
}

int HttpTransfer::onDebug(CURL*, curl_infotype type, char*, size_t size, void* self) {
    if (type == CURLINFO_DATA_IN) static_cast<HttpTransfer*>(self)->unframed_ += static_cast<qint64>(size);
    return 0;
}

int HttpTransfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    // While paused, libcurl holds body bytes it has taken in but not handed over.
    if (transfer->paused_ || transfer->unframed_ <= longestFraming) return 0;
    transfer->failure_ = QStringLiteral("linha longa demais na resposta");
    return 1;
}

size_t HttpTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t bytes = size * count;
    transfer->unframed_ = 0;
    if (transfer->stage_ != Stage::running || !transfer->headIn_) return 0;
    // The reader is behind: libcurl keeps these bytes and stops reading the connection.
    if (transfer->body_.size() >= transfer->bufferBytes_) {
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer->body_.append(data, static_cast<qsizetype>(bytes));
    transfer->newBytes_ = true;
    transfer->later();
    return bytes;
}

// Runs inside libcurl: a refusal is noted and ends the transfer through libcurl.
bool HttpTransfer::headerLine(QByteArray line) {
    headSize_ += line.size();
    if (line.size() > longestLine + 2) {
        failure_ = QStringLiteral("linha longa demais na resposta");
        return false;
    }
    if (headSize_ > (headIn_ ? 2 * largestHead : largestHead)) {
        failure_ = QStringLiteral("cabeçalho grande demais");
        return false;
    }
    line.chop(line.endsWith("\r\n") ? 2 : line.endsWith('\n') ? 1 : 0);
    // Trailers: counted, not kept.
    if (headIn_) {
        unframed_ = 0;
        return true;
    }
    if (status_ == 0) {
        const QList<QByteArray> parts = line.split(' ');
        const qint64 code = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3 ? decimal(parts[1]) : -1;
        if (code < 100 || code > 599) {
            failure_ = QStringLiteral("resposta HTTP inválida");
            return false;
        }
        status_ = static_cast<int>(code);
        return true;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        // No space before the colon: such a name is not the header it looks like.
        if (name.isEmpty() || name.contains(' ') || name.contains('\t')) {
            failure_ = QStringLiteral("cabeçalho HTTP inválido");
            return false;
        }
        headers_.append({name, line.mid(colon + 1).trimmed()});
        return true;
    }
    if (status_ < 200) {
        // An interim answer: the real one follows.
        status_ = 0;
        headers_.clear();
        return true;
    }
    return headEnded();
}

bool HttpTransfer::headEnded() {
    bool conflict = false;
    const QByteArray coding = onlyValue(headers_, "Transfer-Encoding", conflict).trimmed().toLower();
    const QByteArray length = onlyValue(headers_, "Content-Length", conflict);
    if (conflict) {
        failure_ = QStringLiteral("cabeçalhos contraditórios");
        return false;
    }
    if (!bodiless_ && status_ != 204 && status_ != 304) {
        if (!coding.isEmpty()) {
            if (coding != "chunked") {
                failure_ = QStringLiteral("codificação de transferência não suportada");
                return false;
            }
        } else if (!length.isEmpty()) {
            announced_ = decimal(length.trimmed());
            if (announced_ < 0) {
                failure_ = QStringLiteral("Content-Length inválido");
                return false;
            }
        } else if (overTls_) {
            // Only the close ends this body: it is whole only if the server said so first.
            closeNotified_ = tlsclose::closeNotifyOf(easy_);
            if (!closeNotified_) {
                failure_ = QStringLiteral("fim da conexão TLS não verificável");
                return false;
            }
        }
    }
    headIn_ = true;
    later();
    return true;
}

void HttpTransfer::finished(CURLcode result) {
    inMulti_ = false;
    if (stage_ != Stage::running) return;
    if (result != CURLE_OK) {
        QString message = failure_;
        if (message.isEmpty()) message = QString::fromUtf8(error_[0] ? error_ : curl_easy_strerror(result));
        return fail(message);
    }
    if (!headIn_) return fail(QStringLiteral("resposta sem cabeçalho"));
    if (closeNotified_ && !*closeNotified_) return fail(QStringLiteral("resposta cortada: conexão TLS fechada sem close_notify"));
    stage_ = Stage::done;
    release();
    later();
}

QByteArray HttpTransfer::read(qint64 most) {
    const QByteArray taken = body_.left(static_cast<qsizetype>(std::min<qint64>(most, body_.size())));
    body_.remove(0, taken.size());
    if (paused_ && easy_ && body_.size() < bufferBytes_) {
        paused_ = false;
        unframed_ = 0;
        // What libcurl kept comes at once, through onBody.
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    return taken;
}

void HttpTransfer::abort() {
    stage_ = Stage::broken;
    blockSignals(true);
    release();
}

void HttpTransfer::fail(const QString& message) {
    if (stage_ == Stage::done || stage_ == Stage::broken) return;
    stage_ = Stage::broken;
    failure_ = message;
    release();
    later();
}

void HttpTransfer::release() {
    if (!easy_) return;
    if (inMulti_) multi_->remove(easy_);
    inMulti_ = false;
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
}

void HttpTransfer::later() {
    if (announceQueued_) return;
    announceQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announceQueued_ = false;
            announce();
        },
        Qt::QueuedConnection);
}

void HttpTransfer::announce() {
    // A reader inside one of the signals that set off another: it is told after this one.
    if (announcing_) return later();
    announcing_ = true;
    const QPointer<HttpTransfer> alive(this);
    if (headIn_ && !headAnnounced_) {
        headAnnounced_ = true;
        emit headed();
        if (!alive) return;
    }
    if (newBytes_ && !body_.isEmpty()) {
        newBytes_ = false;
        emit readyRead();
        if (!alive) return;
    }
    if (!endAnnounced_ && (stage_ == Stage::done || stage_ == Stage::broken)) {
        endAnnounced_ = true;
        if (stage_ == Stage::done) emit ended();
        else emit failed(failure_);
        if (!alive) return;
    }
    announcing_ = false;
}

}  // namespace brivon
