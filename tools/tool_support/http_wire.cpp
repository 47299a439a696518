/*
 * Parses one HTTP/1.x request from bytes that arrive in pieces of any size, and encodes replies.
 * feed() collects bytes until the head is whole, then stops in State::head so that the caller can
 * judge it; acceptBody() sets the body's limit and lets reading go on, by length or by chunks. The
 * states complete and bad are final, so a reader serves a single request. On the way out,
 * replyHead() checks each header before it is written, and encodeReply() falls back to a 400 when
 * one does not pass.
 */
#include "tool_support/http_wire.h"

#include <QUrl>

#include <algorithm>

namespace pm::tools {

// The name has to be given in lower case, as parseHead() stores names that way and the lookup is
// exact.
std::optional<QByteArray> HttpRequest::header(const QByteArray& lowerName) const {
    const auto found = headers.constFind(lowerName);
    if (found == headers.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> HttpRequest::bearer() const {
    const std::optional<QByteArray> value = header("authorization");
    // The size is tested first because first(7) needs seven bytes to be there. The scheme matches
    // in any case: "bearer abc" gives "abc".
    if (!value || value->size() < 7 ||
        value->first(7).compare("Bearer ", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString token = QString::fromUtf8(value->mid(7)).trimmed();
    if (token.isEmpty()) {
        return std::nullopt;
    }
    return token;
}

QByteArray HttpRequest::rawQuery() const {
    const qsizetype question = target.indexOf('?');
    // Cuts at the first question mark and decodes nothing: "/a?b=1?c" gives "b=1?c".
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

bool HttpRequest::isUpgrade() const {
    // A missing header compares as an empty value and so gives false. The whole value has to
    // match: a list such as "websocket, other" does not count.
    return header("upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) == 0;
}

// Returns the bad state so that a caller can fail and return in one statement. What was buffered
// is dropped, and feed() takes nothing more afterwards.
RequestReader::State RequestReader::fail(int status, QByteArray reason) {
    state_ = State::bad;
    badStatus_ = status;
    badReason_ = std::move(reason);
    buffer_.clear();
    return state_;
}

RequestReader::State RequestReader::feed(QByteArrayView bytes) {
    if (state_ == State::complete || state_ == State::bad) {
        return state_;
    }
    buffer_.append(bytes);
    if (state_ == State::head) {
        return state_;  // the body waits for acceptBody()
    }
    if (headRead_) {
        return readBody();
    }
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit also holds while the end is not in sight, or a head that never ends would grow
        // the buffer without bound.
        return buffer_.size() > kMaxHeadBytes ? fail(431, "Request headers too large") : state_;
    }
    if (end > kMaxHeadBytes) {
        return fail(431, "Request headers too large");
    }
    if (parseHead(buffer_.left(end)) == State::bad) {
        return state_;
    }
    // Takes the head and its blank line away, so that the buffer starts with the body. In "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\nab" end is 23, and removing 27 bytes leaves "ab".
    buffer_.remove(0, end + 4);
    headRead_ = true;
    state_ = State::head;
    return state_;
}

RequestReader::State RequestReader::acceptBody(qsizetype limit) {
    if (state_ != State::head) {
        return state_;
    }
    bodyLimit_ = limit;
    // A declared length is refused before any of the body is awaited; a length equal to the limit
    // passes. Chunked bodies declare no total, so readChunks() checks them as each size comes.
    if (body_ == Body::length && bodyLength_ > limit) {
        return fail(413, "Request too large");
    }
    state_ = State::reading;
    // Part or all of the body may have come with the head, and a request without a body is
    // completed here: no further feed() need follow.
    return readBody();
}

RequestReader::State RequestReader::readBody() {
    switch (body_) {
        case Body::none:
            break;
        case Body::length:
            if (buffer_.size() < bodyLength_) {
                return state_;
            }
            request_.body = buffer_.left(bodyLength_);
            break;
        case Body::chunked:
            if (readChunks() != State::complete) {
                // Right for both outcomes: state_ is still reading when bytes are missing, and bad
                // when fail() was called.
                return state_;
            }
            break;
    }
    // Bytes past the end of the body are dropped, not kept for a next request.
    buffer_.clear();
    state_ = State::complete;
    return state_;
}

// Steps through size, data and dataEnd for each chunk, and from a size of 0 to the trailer. Each
// step removes what it used from the buffer and keeps its place in chunk_, so that a body may
// break off at any byte and go on with the next feed(). "3\r\nabc\r\n0\r\n\r\n" stores "abc", then
// ends at the empty trailer line.
RequestReader::State RequestReader::readChunks() {
    for (;;) {
        if (chunk_ == Chunk::data) {
            // A chunk may come in parts: with 10 bytes left and 4 buffered, 4 are stored and 6
            // stay awaited.
            const qsizetype taken = std::min(chunkLeft_, buffer_.size());
            request_.body.append(buffer_.first(taken));
            buffer_.remove(0, taken);
            chunkLeft_ -= taken;
            if (chunkLeft_ > 0) {
                return state_;
            }
            chunk_ = Chunk::dataEnd;
            continue;
        }
        if (chunk_ == Chunk::dataEnd) {
            // A lone \r cannot be judged yet, so both bytes are awaited.
            if (buffer_.size() < 2) {
                return state_;
            }
            if (!buffer_.startsWith("\r\n")) {
                return fail(400, "Malformed chunk");
            }
            buffer_.remove(0, 2);
            chunk_ = Chunk::size;
            continue;
        }
        const qsizetype lineEnd = buffer_.indexOf("\r\n");
        const qsizetype lineLimit = chunk_ == Chunk::size ? kMaxChunkLine : kMaxHeadBytes;
        if (lineEnd < 0) {
            // Bounds a line whose end has not come. Trailer lines share one allowance, so those
            // already read past are counted in.
            if (chunk_ == Chunk::size ? buffer_.size() > kMaxChunkLine
                                      : trailerBytes_ + buffer_.size() > kMaxHeadBytes) {
                return fail(chunk_ == Chunk::size ? 400 : 431, "Chunk line too long");
            }
            return state_;
        }
        if (lineEnd > lineLimit) {
            return fail(chunk_ == Chunk::size ? 400 : 431, "Chunk line too long");
        }
        const QByteArray line = buffer_.left(lineEnd);
        buffer_.remove(0, lineEnd + 2);
        if (chunk_ == Chunk::trailer) {
            // Trailer fields are read past, not kept; an empty line ends the body.
            if (line.isEmpty()) {
                // state_ is left alone here; readBody() sets it to complete.
                return State::complete;
            }
            trailerBytes_ += lineEnd + 2;
            if (trailerBytes_ > kMaxHeadBytes) {
                return fail(431, "Request trailers too large");
            }
            continue;
        }
        const qsizetype extensions = line.indexOf(';');
        const QByteArray digits = (extensions < 0 ? line : line.left(extensions)).trimmed();
        // Fifteen hex digits reach at most 2^60 - 1, which fits a qlonglong. A sign can still
        // parse, hence the test for a negative size below.
        bool ok = digits.size() <= 15 && !digits.isEmpty();
        const qsizetype size = ok ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || size < 0) {
            return fail(400, "Malformed chunk size");
        }
        if (size == 0) {
            chunk_ = Chunk::trailer;
            continue;
        }
        // Subtracts from the limit instead of adding to the size, so that a huge size cannot
        // overflow. With a limit of 100 and 90 bytes stored, a chunk of "a" (10) passes and one of
        // "b" (11) is refused.
        if (size > bodyLimit_ - request_.body.size()) {
            return fail(413, "Request too large");
        }
        chunkLeft_ = size;
        chunk_ = Chunk::data;
    }
}

RequestReader::State RequestReader::parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    // Splitting at single spaces means that a doubled space gives an extra, empty part, and the
    // line is refused by the count. trimmed() has dropped the \r left by the split at \n.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // A target holds no control character (RFC 9112 3.2): one could reach a header made of it.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") ||
        requestLine[0].isEmpty() || !requestLine[1].startsWith('/') ||
        !isHeaderValue(requestLine[1])) {
        return fail(400, "Malformed request line");
    }
    request_.method = requestLine[0];
    request_.target = requestLine[1];
    const qsizetype question = request_.target.indexOf('?');
    // The query is cut off before decoding, so that an encoded question mark stays in the path:
    // "/a%3Fb?c=1" has the path "/a?b" and the query "c=1".
    request_.path = QByteArray::fromPercentEncoding(question < 0 ? request_.target
                                                                 : request_.target.left(question));
    if (question >= 0) {
        request_.query = QUrlQuery(QString::fromUtf8(request_.target.mid(question + 1)));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Covers both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            return fail(400, "Malformed header line");
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        // Two of these would let two readers of one request disagree on it.
        if ((name == "host" || name == "content-length" || name == "transfer-encoding") &&
            request_.headers.contains(name)) {
            return fail(400, "Repeated " + name + " header");
        }
        request_.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    const std::optional<QByteArray> coding = request_.header("transfer-encoding");
    const std::optional<QByteArray> length = request_.header("content-length");
    if (coding) {
        // The value has to be this one coding: "gzip, chunked" gets the 501 as well.
        if (coding->compare("chunked", Qt::CaseInsensitive) != 0) {
            return fail(501, "Only chunked bodies are read");
        }
        if (length) {
            return fail(400, "Content-Length and Transfer-Encoding together");
        }
        body_ = Body::chunked;
    } else if (length) {
        bool ok = false;
        bodyLength_ = length->toLongLong(&ok);
        if (!ok || bodyLength_ < 0) {
            return fail(400, "Malformed Content-Length");
        }
        // A length of 0 is treated as no body, so acceptBody() completes the request at once.
        body_ = bodyLength_ > 0 ? Body::length : Body::none;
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
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // Keeps the status line well formed for a status not listed above.
            return "Status";
    }
}

namespace {

// RFC 9110's token characters: what a header's name is made of.
bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isHeaderName(QByteArrayView name) {
    // The test for emptiness is needed because all_of() is true of an empty range.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenChar);
}

}  // namespace

bool isHeaderValue(QByteArrayView value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20. As
        // unsigned they pass, so UTF-8 text is allowed; a tab (0x09) is not.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// Gives nothing at all when a header does not pass, never a head with that header left out.
// Without a contentLength the head announces chunks, so the body then has to go out through
// encodeChunk().
std::optional<QByteArray> replyHead(int status, const QByteArray& contentType,
                                    std::optional<qsizetype> contentLength,
                                    const QList<QPair<QByteArray, QByteArray>>& headers) {
    if (!isHeaderValue(contentType)) {
        return std::nullopt;
    }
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
        // A line break in a value would end its line and let the rest be read as another header.
        if (!isHeaderName(name) || !isHeaderValue(value)) {
            return std::nullopt;
        }
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    return head;
}

QByteArray encodeReply(const HttpReply& reply) {
    if (const std::optional<QByteArray> head =
            replyHead(reply.status, reply.contentType, reply.body.size(), reply.headers)) {
        return *head + reply.body;
    }
    // A header of the reply was made of what the request chose: the request is refused.
    const QByteArray refusal =
        "The reply would carry a header with a character that headers do "
        "not allow; the request is refused.\n";
    // The head is used without a test, since its fixed content type passes and it has no further
    // headers.
    return *replyHead(400, "text/plain; charset=utf-8", refusal.size()) + refusal;
}

QByteArray encodeChunk(const QByteArray& data) {
    if (data.isEmpty()) {
        return {};  // an empty chunk would end the body
    }
    // The size is written in hex and counts the data alone: 26 bytes are announced as "1a". The
    // closing chunk of size 0 is not written here.
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

}  // namespace pm::tools
