#include "model_server/http_wire.h"

#include <QUrl>

namespace pm::models {

std::optional<QByteArray> HttpRequest::header(const QByteArray& lowerName) const {
    const auto found = headers.constFind(lowerName);
    if (found == headers.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> HttpRequest::bearer() const {
    const std::optional<QByteArray> value = header("authorization");
    if (!value || !value->startsWith("Bearer ")) {
        return std::nullopt;
    }
    const QString token = QString::fromUtf8(value->mid(7)).trimmed();
    if (token.isEmpty()) {
        return std::nullopt;
    }
    return token;
}

RequestReader::State RequestReader::fail(int status, QByteArray reason) {
    state_ = State::bad;
    badStatus_ = status;
    badReason_ = std::move(reason);
    buffer_.clear();
    return state_;
}

RequestReader::State RequestReader::feed(const QByteArray& bytes) {
    if (state_ != State::reading) {
        return state_;
    }
    buffer_.append(bytes);
    if (!headDone_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            return buffer_.size() > kMaxHeadBytes ? fail(431, "Request headers too large") : state_;
        }
        if (end > kMaxHeadBytes) {
            return fail(431, "Request headers too large");
        }
        if (parseHead(buffer_.left(end)) == State::bad) {
            return state_;
        }
        buffer_.remove(0, end + 4);
        headDone_ = true;
    }
    if (buffer_.size() < bodyLength_) {
        return state_;
    }
    request_.body = buffer_.left(bodyLength_);
    buffer_.clear();
    state_ = State::complete;
    return state_;
}

RequestReader::State RequestReader::parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") ||
        requestLine[0].isEmpty() || !requestLine[1].startsWith('/')) {
        return fail(400, "Malformed request line");
    }
    request_.method = requestLine[0];
    request_.target = requestLine[1];
    const qsizetype question = request_.target.indexOf('?');
    request_.path = QByteArray::fromPercentEncoding(question < 0 ? request_.target
                                                                 : request_.target.left(question));
    if (question >= 0) {
        request_.query = QUrlQuery(QString::fromUtf8(request_.target.mid(question + 1)));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return fail(400, "Malformed header line");
        }
        request_.headers.insert(line.left(colon).trimmed().toLower(),
                                line.mid(colon + 1).trimmed());
    }
    if (request_.header("transfer-encoding")) {
        return fail(411, "Send the body with a Content-Length");
    }
    if (const auto length = request_.header("content-length")) {
        bool ok = false;
        bodyLength_ = length->toLongLong(&ok);
        if (!ok || bodyLength_ < 0) {
            return fail(400, "Malformed Content-Length");
        }
        if (bodyLength_ > kMaxBodyBytes) {
            return fail(413, "Request too large");
        }
    }
    return state_;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

QByteArray replyHead(int status, const QByteArray& contentType,
                     std::optional<qsizetype> contentLength,
                     const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (contentLength) {
        head += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    } else {
        head += "Transfer-Encoding: chunked\r\n";
    }
    head += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    return head;
}

QByteArray encodeReply(const HttpReply& reply) {
    return replyHead(reply.status, reply.contentType, reply.body.size(), reply.headers) +
           reply.body;
}

QByteArray encodeChunk(const QByteArray& data) {
    if (data.isEmpty()) {
        return {};  // an empty chunk would end the body
    }
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

}  // namespace pm::models
