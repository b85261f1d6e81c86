/*
 * Sends one request over its own socket and decodes the answer step by step. Construction queues
 * `start`, which looks the host up; `nextAddress` then tries its addresses until one connects and
 * takes the request bytes. From there socket events and the reader's `read` both drive `decode`, a
 * state machine over `framing_` that moves bytes from the socket into `decoded_`. Decoding only
 * records what it found; `announce` turns those flags into signals, so whatever changes the state
 * must be followed by a call to it.
 */
#include "HttpStream.h"

#include "AppVersion.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSslSocket>

#include <algorithm>
#include <limits>

namespace brivon {

namespace {

// Body bytes decoded ahead of the reader; the rest stays in the socket.
constexpr qint64 decodeAhead = 256 * 1024;
// Limits a status, header or trailer line, while `largestHead` limits their sum.
constexpr qint64 longestLine = 8 * 1024;
// A chunk's size line: its extensions carry nothing read here.
constexpr qint64 longestChunkLine = 256;
// Covers the TLS handshake too on https, since the timer stops only in `connected`.
constexpr std::chrono::seconds perAddressWait{3};
constexpr qint64 largestHead = 64 * 1024;

bool sameName(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of one header, or empty; several different values of it make `conflict` true.
QByteArray onlyValue(const HttpHeaders& headers, const char* name, bool& conflict) {
    // Repeats with the same value are accepted: "5" twice gives "5", while "5" and "6" set
    // `conflict`. The flag is never cleared here, so one flag can serve several calls.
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
    // Eighteen digits always fit a qint64, so the sum below cannot overflow. -1 stands for an
    // invalid number, which no digits can produce.
    if (text.isEmpty() || text.size() > 18) return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Names and values that would end their line and start another are refused.
bool safeHeaders(const HttpRequest& request) {
    const auto clean = [](const QByteArray& text) {
        return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
    };
    // A colon inside a name would move the point where name and value are split, and a space in
    // the method would add a field to the request line.
    for (const auto& [name, value] : request.headers)
        if (!clean(name) || !clean(value) || name.isEmpty() || name.contains(':')) return false;
    return clean(request.method) && !request.method.contains(' ');
}

QByteArray hostField(const QUrl& url, int defaultPort) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets, and without them the port could not be told
    // from the address: "::1" with port 8080 becomes "[::1]:8080".
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url.port(defaultPort);
    return port == defaultPort ? host : host + ':' + QByteArray::number(port);
}

QByteArray requestHead(const HttpRequest& request, int defaultPort) {
    QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A URL without a path leaves an empty target or only the query: "?x=1" becomes "/?x=1".
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostField(request.url, defaultPort) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        // These describe the connection and the body's length, which are set here; a caller's copy
        // could contradict them.
        if (sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Connection") ||
            sameName(name, "Transfer-Encoding"))
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (findHeader(request.headers, "User-Agent").isEmpty()) {
        const std::optional<PackageInfo> package = PackageInfo::current();
        head += "User-Agent: Brivon/" + (package ? package->version.toLatin1() : QByteArray("0")) + "\r\n";
    }
    // A POST, PUT or PATCH with an empty body still announces "Content-Length: 0", so the server
    // does not wait for or ask about a length.
    const bool carriesBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
                             request.method == "PATCH";
    if (carriesBody) head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // The stream never reuses its connection, so the server is asked to close it after the answer.
    return head + "Connection: close\r\n\r\n";
}

}  // namespace

// The request itself is not kept: its bytes are built here, and only the method is remembered,
// because an answer to HEAD has no body whatever its headers say.
HttpStream::HttpStream(const HttpRequest& request, qint64 bufferBytes, QObject* parent)
    : QObject(parent), method_(request.method), bufferBytes_(bufferBytes) {
    secure_ = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int defaultPort = secure_ ? 443 : 80;
    host_ = request.url.host();
    port_ = static_cast<quint16>(request.url.port(defaultPort));
    requestBytes_ = requestHead(request, defaultPort) + request.body;
    attemptDeadline_.setSingleShot(true);
    connect(&attemptDeadline_, &QTimer::timeout, this, [this] { nextAddress(QStringLiteral("sem resposta")); });
    QString refusal;
    if (!secure_ && request.url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        refusal = QStringLiteral("esquema não suportado");
    else if (!safeHeaders(request))
        refusal = QStringLiteral("cabeçalho com quebra de linha recusado");
    // Started a turn later: a failure found at once must reach a reader already listening.
    QMetaObject::invokeMethod(this, [this, refusal] { start(refusal); }, Qt::QueuedConnection);
}

HttpStream::~HttpStream() {
    // -1 means no lookup is pending; the lookup's callback resets it before anything else.
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    if (socket_) {
        // Disconnected first, since `abort` on the socket can emit signals into the object being
        // destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

void HttpStream::abort() {
    // The broken state makes a queued `start` or `nextAddress` return without connecting, and the
    // blocked signals silence an `announce` still in the queue.
    framing_ = Framing::broken;
    blockSignals(true);
    attemptDeadline_.stop();
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void HttpStream::start(const QString& refusal) {
    if (framing_ == Framing::broken) return;
    if (!refusal.isEmpty()) {
        fail(refusal);
    } else if (QHostAddress literal; literal.setAddress(host_)) {
        // An address literal needs no lookup and is the only one to try.
        addresses_ = {literal};
        nextAddress({});
        return;
    } else {
        lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& found) {
            lookupId_ = -1;
            if (found.error() != QHostInfo::NoError) return failNow(found.errorString());
            addresses_ = found.addresses();
            nextAddress(QStringLiteral("nome sem endereço"));
        });
        return;
    }
    // Reached only after a refusal; the other branches return and announce through their own later
    // events.
    announce();
}

// One address after the other, each given a few seconds while others remain: a route that drops
// its packets (IPv6 on some networks) must not take the whole exchange's time.
void HttpStream::nextAddress(const QString& failure) {
    if (framing_ == Framing::broken) return;
    if (socket_) {
        // The abandoned socket must not report its own abort as a failure of the next attempt.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    // The caller's reason becomes the stream's failure, so the message tells why the last attempt
    // ended.
    if (addresses_.isEmpty()) return failNow(failure);
    const QHostAddress address = addresses_.takeFirst();
    socket_ = new QSslSocket(this);
    // A full buffer stops reading from the network, which is what holds the server back when the
    // reader is slow.
    socket_->setReadBufferSize(bufferBytes_);
    if (secure_)
        connect(socket_, &QSslSocket::encrypted, this, &HttpStream::connected);
    else
        connect(socket_, &QSslSocket::connected, this, &HttpStream::connected);
    connect(socket_, &QSslSocket::readyRead, this, &HttpStream::socketReadable);
    connect(socket_, &QSslSocket::readChannelFinished, this, &HttpStream::socketClosed);
    connect(socket_, &QSslSocket::errorOccurred, this, &HttpStream::socketFailed);
    // The last address gets no deadline here, as there is nothing left to move on to.
    if (!addresses_.isEmpty()) attemptDeadline_.start(perAddressWait);
    // Checked against the name asked for, whichever address answers.
    if (secure_)
        socket_->connectToHostEncrypted(address.toString(), port_, host_);
    else
        socket_->connectToHost(address, port_);
}

void HttpStream::connected() {
    // From here on no other address is tried, so the request goes out at most once and its bytes
    // can be dropped after the write.
    attemptDeadline_.stop();
    connected_ = true;
    socket_->write(requestBytes_);
    requestBytes_.clear();
}

void HttpStream::socketReadable() {
    decode();
    announce();
}

void HttpStream::socketClosed() {
    // Set before decoding, because the close is what completes a body without a length and what
    // makes an unfinished one a failure.
    closed_ = true;
    decode();
    announce();
}

void HttpStream::socketFailed() {
    const QAbstractSocket::SocketError error = socket_->error();
    // The server closing is how some answers end; what that leaves unfinished is seen in decode.
    if (connected_ && error == QAbstractSocket::RemoteHostClosedError) return socketClosed();
    // An address that cannot be reached gives way to the next one, a turn later: the socket is
    // still inside its own call.
    const bool unreachable = error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::NetworkError ||
                             error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::HostNotFoundError;
    if (!connected_ && unreachable && !addresses_.isEmpty()) {
        // Left running, the timer could fire before the queued call and use up an address of its
        // own.
        attemptDeadline_.stop();
        socket_->disconnect(this);
        QMetaObject::invokeMethod(this, [this, why = socket_->errorString()] { nextAddress(why); }, Qt::QueuedConnection);
        return;
    }
    // Other errors, such as a refused certificate, end the stream even when addresses remain.
    failNow(socket_->errorString());
}

void HttpStream::failNow(const QString& message) {
    fail(message);
    announce();
}

QByteArray HttpStream::read(qint64 most) {
    // Asking for more than is there gives what there is, possibly nothing.
    const QByteArray taken = decoded_.left(static_cast<qsizetype>(std::min<qint64>(most, decoded_.size())));
    decoded_.remove(0, taken.size());
    const Framing before = framing_;
    // Taking bytes made room, so more can move out of the socket now; no further socket signal may
    // come for bytes already waiting there.
    decode();
    // The reader may be inside one of this object's signals: what it set off is told later.
    if (framing_ != before || newBytes_)
        QMetaObject::invokeMethod(this, &HttpStream::announce, Qt::QueuedConnection);
    return taken;
}

void HttpStream::decode() {
    // Each step returns true when the next one can go on at once and false when it must wait or
    // the stream has ended. The body "5\r\nhello\r\n0\r\n\r\n" goes chunkSize (left_ 5),
    // chunkData, chunkEnd, chunkSize (0), trailers, done.
    for (;;) {
        switch (framing_) {
            case Framing::head:
                if (!readHead()) return;
                break;
            case Framing::length:
            case Framing::chunkData:
            case Framing::toClose:
                if (!takeBody(framing_ == Framing::toClose ? std::numeric_limits<qint64>::max() : left_)) return;
                break;
            case Framing::chunkSize:
            case Framing::chunkEnd:
            case Framing::trailers:
                if (!readChunkLine()) return;
                break;
            case Framing::done:
            case Framing::broken:
                return;
        }
    }
}

bool HttpStream::nextLine(QByteArray& line, qint64 longest) {
    // An incomplete line is left in the socket and looked at again when more arrives, unless it is
    // already too long or the connection has closed.
    if (!socket_->canReadLine()) {
        if (socket_->bytesAvailable() > longest) fail(QStringLiteral("linha longa demais na resposta"));
        else if (closed_) fail(QStringLiteral("conexão fechada no meio da resposta"));
        return false;
    }
    // The extra byte leaves room for the line feed; a line cut off by this limit has none and is
    // refused below.
    line = socket_->readLine(longest + 1);
    if (!line.endsWith('\n')) {
        fail(QStringLiteral("linha longa demais na resposta"));
        return false;
    }
    line.chop(line.endsWith("\r\n") ? 2 : 1);
    return true;
}

bool HttpStream::readHead() {
    QByteArray line;
    // A head may arrive in pieces: status, headers and size are kept in members, so a later call
    // goes on at the next line.
    while (nextLine(line, longestLine)) {
        // Never reset, so interim answers and their headers count towards the same limit.
        headSize_ += line.size();
        if (headSize_ > largestHead) {
            fail(QStringLiteral("cabeçalho grande demais"));
            return false;
        }
        // Zero means a status line is expected: "HTTP/1.1 200 OK" splits into the version, "200"
        // and the reason, which is not read.
        if (status_ == 0) {
            const QList<QByteArray> parts = line.split(' ');
            const qint64 code = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? decimal(parts[1]) : -1;
            if (code < 100 || code > 999) {
                fail(QStringLiteral("resposta HTTP inválida"));
                return false;
            }
            status_ = static_cast<int>(code);
        } else if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                fail(QStringLiteral("cabeçalho HTTP inválido"));
                return false;
            }
            headers_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        } else if (status_ < 200) {
            // An interim answer: the real one follows.
            status_ = 0;
            headers_.clear();
        } else {
            startBody();
            // Contradictory or unsupported framing breaks the stream before `headed` is announced,
            // so the reader sees only the failure.
            headIn_ = framing_ != Framing::broken;
            return headIn_;
        }
    }
    return false;
}

void HttpStream::startBody() {
    bool conflict = false;
    const QByteArray coding = onlyValue(headers_, "Transfer-Encoding", conflict).trimmed().toLower();
    const QByteArray length = onlyValue(headers_, "Content-Length", conflict);
    if (conflict) return fail(QStringLiteral("cabeçalhos contraditórios"));
    // Checked before the headers, since such answers may announce a length and still carry no
    // body; `announced_` then stays -1.
    if (method_ == "HEAD" || status_ == 204 || status_ == 304) {
        framing_ = Framing::done;
    } else if (!coding.isEmpty()) {
        // Transfer-Encoding wins over Content-Length when both are there, and the length is then
        // not reported. Only plain chunked can be decoded.
        if (coding != "chunked") return fail(QStringLiteral("codificação de transferência não suportada"));
        framing_ = Framing::chunkSize;
    } else if (!length.isEmpty()) {
        announced_ = decimal(length.trimmed());
        if (announced_ < 0) return fail(QStringLiteral("Content-Length inválido"));
        // `left_` counts down what is still to come, while `announced_` stays as sent.
        left_ = announced_;
        framing_ = announced_ == 0 ? Framing::done : Framing::length;
    } else {
        framing_ = Framing::toClose;
    }
}

bool HttpStream::takeBody(qint64 most) {
    // With `decoded_` full the room is 0 and nothing is taken; the next `read` starts the decoding
    // again.
    const qint64 room = decodeAhead - decoded_.size();
    const qint64 take = std::min({most, room, socket_->bytesAvailable()});
    if (take > 0) {
        decoded_ += socket_->read(take);
        newBytes_ = true;
        // A body ended by the close has no count to keep.
        if (framing_ != Framing::toClose) left_ -= take;
    }
    if (framing_ == Framing::length && left_ == 0) {
        framing_ = Framing::done;
        return true;
    }
    if (framing_ == Framing::chunkData && left_ == 0) {
        framing_ = Framing::chunkEnd;
        return true;
    }
    // Bytes still in the socket are body not yet taken, so the close counts only once they are
    // gone.
    if (socket_->bytesAvailable() > 0 || !closed_) return false;
    if (framing_ == Framing::toClose) framing_ = Framing::done;
    else fail(QStringLiteral("conexão fechada no meio da resposta"));
    return false;
}

bool HttpStream::readChunkLine() {
    QByteArray line;
    if (!nextLine(line, framing_ == Framing::trailers ? longestLine : longestChunkLine)) return false;
    // A chunk's data must be followed by an empty line; anything else means the size and the data
    // disagree.
    if (framing_ == Framing::chunkEnd) {
        if (!line.isEmpty()) {
            fail(QStringLiteral("bloco sem fim na resposta"));
            return false;
        }
        framing_ = Framing::chunkSize;
    } else if (framing_ == Framing::trailers) {
        // Trailers are counted and dropped, on top of what the head used.
        headSize_ += line.size();
        if (headSize_ > 2 * largestHead) {
            fail(QStringLiteral("cabeçalho grande demais"));
            return false;
        }
        if (line.isEmpty()) framing_ = Framing::done;
    } else {
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        // Fifteen hex digits are at most 60 bits, so the size fits a qint64. "1A;name=x" gives 26.
        bool ok = digits.size() <= 15 && !digits.isEmpty();
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0 || digits.startsWith('+') || digits.startsWith('-')) {
            fail(QStringLiteral("tamanho de bloco inválido"));
            return false;
        }
        left_ = size;
        // A chunk of size 0 ends the data; trailer lines up to an empty one follow.
        framing_ = size == 0 ? Framing::trailers : Framing::chunkData;
    }
    return true;
}

void HttpStream::fail(const QString& message) {
    // The first outcome stands: a complete answer cannot turn into a failure, nor one failure into
    // another. Nothing is emitted here, so the caller must reach `announce`.
    if (framing_ == Framing::broken || framing_ == Framing::done) return;
    framing_ = Framing::broken;
    failure_ = message;
    attemptDeadline_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void HttpStream::announce() {
    // A reader inside one of the signals that set off another: it is told after this one.
    if (announcing_) {
        QMetaObject::invokeMethod(this, &HttpStream::announce, Qt::QueuedConnection);
        return;
    }
    announcing_ = true;
    // A slot may delete the stream, so after each signal no member may be touched until this is
    // checked.
    const QPointer<HttpStream> alive(this);
    if (headIn_ && !headAnnounced_) {
        // Each flag is changed before its signal, so a nested or later call does not send it
        // again.
        headAnnounced_ = true;
        emit headed();
        if (!alive) return;
    }
    // The reader may have taken the bytes before a queued call runs; then there is nothing to
    // tell.
    if (newBytes_ && !decoded_.isEmpty()) {
        newBytes_ = false;
        emit readyRead();
        if (!alive) return;
    }
    // Comes last, so head and body bytes found in the same pass are told before the end.
    if (!endAnnounced_ && (framing_ == Framing::done || framing_ == Framing::broken)) {
        endAnnounced_ = true;
        if (framing_ == Framing::done) emit ended();
        else emit failed(failure_);
        if (!alive) return;
    }
    announcing_ = false;
}

}  // namespace brivon
