#include "HttpStream.h"

#include <QSslSocket>

#include <algorithm>
#include <limits>

namespace brivon {

namespace {

// Body bytes decoded ahead of the reader; the rest stays in the socket.
constexpr qint64 decodeAhead = 256 * 1024;
constexpr qint64 longestLine = 8 * 1024;
constexpr qint64 largestHead = 64 * 1024;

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

QByteArray hostField(const QUrl& url, int defaultPort) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url.port(defaultPort);
    return port == defaultPort ? host : host + ':' + QByteArray::number(port);
}

QByteArray requestHead(const HttpRequest& request, int defaultPort) {
    QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostField(request.url, defaultPort) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Connection") ||
            sameName(name, "Transfer-Encoding"))
            continue;
        head += name + ": " + value + "\r\n";
    }
    const bool carriesBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
                             request.method == "PATCH";
    if (carriesBody) head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

}  // namespace

HttpStream::HttpStream(const HttpRequest& request, qint64 bufferBytes, QObject* parent)
    : QObject(parent), socket_(new QSslSocket(this)), method_(request.method) {
    const bool secure = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int defaultPort = secure ? 443 : 80;
    requestBytes_ = requestHead(request, defaultPort) + request.body;
    socket_->setReadBufferSize(bufferBytes);
    if (secure)
        connect(socket_, &QSslSocket::encrypted, this, &HttpStream::connected);
    else
        connect(socket_, &QSslSocket::connected, this, &HttpStream::connected);
    connect(socket_, &QSslSocket::readyRead, this, &HttpStream::socketReadable);
    connect(socket_, &QSslSocket::readChannelFinished, this, &HttpStream::socketClosed);
    connect(socket_, &QSslSocket::errorOccurred, this, &HttpStream::socketFailed);
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && !secure) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                fail(QStringLiteral("esquema não suportado"));
                announce();
            },
            Qt::QueuedConnection);
        return;
    }
    const auto port = static_cast<quint16>(request.url.port(defaultPort));
    if (secure)
        socket_->connectToHostEncrypted(request.url.host(), port);
    else
        socket_->connectToHost(request.url.host(), port);
}

HttpStream::~HttpStream() {
    socket_->disconnect(this);
    socket_->abort();
}

void HttpStream::abort() {
    framing_ = Framing::broken;
    blockSignals(true);
    socket_->disconnect(this);
    socket_->abort();
}

void HttpStream::connected() {
    socket_->write(requestBytes_);
    requestBytes_.clear();
}

void HttpStream::socketReadable() {
    decode();
    announce();
}

void HttpStream::socketClosed() {
    closed_ = true;
    decode();
    announce();
}

void HttpStream::socketFailed() {
    // The server closing is how some answers end; what that leaves unfinished is seen in decode.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) return socketClosed();
    fail(socket_->errorString());
    announce();
}

QByteArray HttpStream::read(qint64 most) {
    const QByteArray taken = decoded_.left(static_cast<qsizetype>(std::min<qint64>(most, decoded_.size())));
    decoded_.remove(0, taken.size());
    const Framing before = framing_;
    decode();
    // The reader may be inside one of this object's signals: what it set off is told later.
    if (framing_ != before || newBytes_)
        QMetaObject::invokeMethod(this, &HttpStream::announce, Qt::QueuedConnection);
    return taken;
}

void HttpStream::decode() {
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

bool HttpStream::nextLine(QByteArray& line) {
    if (!socket_->canReadLine()) {
        if (socket_->bytesAvailable() > longestLine) fail(QStringLiteral("linha longa demais na resposta"));
        else if (closed_) fail(QStringLiteral("conexão fechada no meio da resposta"));
        return false;
    }
    line = socket_->readLine(longestLine + 1);
    if (!line.endsWith('\n')) {
        fail(QStringLiteral("linha longa demais na resposta"));
        return false;
    }
    line.chop(line.endsWith("\r\n") ? 2 : 1);
    return true;
}

bool HttpStream::readHead() {
    QByteArray line;
    while (nextLine(line)) {
        headBytes_ += line;
        if (headBytes_.size() > largestHead) {
            fail(QStringLiteral("cabeçalho grande demais"));
            return false;
        }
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
    if (method_ == "HEAD" || status_ == 204 || status_ == 304) {
        framing_ = Framing::done;
    } else if (!coding.isEmpty()) {
        if (coding != "chunked") return fail(QStringLiteral("codificação de transferência não suportada"));
        framing_ = Framing::chunkSize;
    } else if (!length.isEmpty()) {
        announced_ = decimal(length.trimmed());
        if (announced_ < 0) return fail(QStringLiteral("Content-Length inválido"));
        left_ = announced_;
        framing_ = announced_ == 0 ? Framing::done : Framing::length;
    } else {
        framing_ = Framing::toClose;
    }
}

bool HttpStream::takeBody(qint64 most) {
    const qint64 room = decodeAhead - decoded_.size();
    const qint64 take = std::min({most, room, socket_->bytesAvailable()});
    if (take > 0) {
        decoded_ += socket_->read(take);
        newBytes_ = true;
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
    if (socket_->bytesAvailable() > 0 || !closed_) return false;
    if (framing_ == Framing::toClose) framing_ = Framing::done;
    else fail(QStringLiteral("conexão fechada no meio da resposta"));
    return false;
}

bool HttpStream::readChunkLine() {
    QByteArray line;
    if (!nextLine(line)) return false;
    if (framing_ == Framing::chunkEnd) {
        if (!line.isEmpty()) {
            fail(QStringLiteral("bloco sem fim na resposta"));
            return false;
        }
        framing_ = Framing::chunkSize;
    } else if (framing_ == Framing::trailers) {
        headBytes_ += line;
        if (headBytes_.size() > 2 * largestHead) {
            fail(QStringLiteral("cabeçalho grande demais"));
            return false;
        }
        if (line.isEmpty()) framing_ = Framing::done;
    } else {
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = digits.size() <= 15 && !digits.isEmpty();
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0 || digits.startsWith('+') || digits.startsWith('-')) {
            fail(QStringLiteral("tamanho de bloco inválido"));
            return false;
        }
        left_ = size;
        framing_ = size == 0 ? Framing::trailers : Framing::chunkData;
    }
    return true;
}

void HttpStream::fail(const QString& message) {
    if (framing_ == Framing::broken || framing_ == Framing::done) return;
    framing_ = Framing::broken;
    failure_ = message;
    socket_->disconnect(this);
    socket_->abort();
}

void HttpStream::announce() {
    // A reader inside one of the signals that set off another: it is told after this one.
    if (announcing_) {
        QMetaObject::invokeMethod(this, &HttpStream::announce, Qt::QueuedConnection);
        return;
    }
    announcing_ = true;
    const QPointer<HttpStream> alive(this);
    if (headIn_ && !headAnnounced_) {
        headAnnounced_ = true;
        emit headed();
        if (!alive) return;
    }
    if (newBytes_ && !decoded_.isEmpty()) {
        newBytes_ = false;
        emit readyRead();
        if (!alive) return;
    }
    if (!endAnnounced_ && (framing_ == Framing::done || framing_ == Framing::broken)) {
        endAnnounced_ = true;
        if (framing_ == Framing::done) emit ended();
        else emit failed(failure_);
        if (!alive) return;
    }
    announcing_ = false;
}

}  // namespace brivon
