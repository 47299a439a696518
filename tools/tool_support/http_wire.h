#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <QUrlQuery>

#include <optional>

namespace pm::tools {

// One HTTP/1.1 request as read off the socket. Header names are lower-cased.
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QByteArray path;    // percent-decoded path
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& lowerName) const;
    // The bearer token of "Authorization", trimmed; none without one.
    std::optional<QString> bearer() const;
    // The raw query as sent (percent-encoded), empty without one.
    QByteArray rawQuery() const;
    // A WebSocket handshake ("Upgrade: websocket").
    bool isUpgrade() const;
};

// Reads one request from the bytes of a connection as they arrive, never holding more than its
// limits: the request line and headers (at most kMaxHeadBytes: 431 beyond), then, once the
// caller has seen the head and named the body's limit (acceptBody), a body of "Content-Length"
// bytes (413 at once when that is over the limit) or one sent in chunks, counted as they come
// (413 as soon as they pass it).
class RequestReader {
  public:
    static constexpr qsizetype kMaxHeadBytes = 32 * 1024;
    // The longest chunk-size line of a chunked body.
    static constexpr qsizetype kMaxChunkLine = 1024;

    // reading: more bytes wanted; head: the head is in (request() without its body), waiting for
    // acceptBody(); complete: the whole request is in; bad: refused (badStatus(), badReason()).
    enum class State { reading, head, complete, bad };

    State feed(QByteArrayView bytes);
    // After State::head: reads the body, at most `limit` bytes, from what came with the head and
    // what feed() gives next.
    State acceptBody(qsizetype limit);
    State state() const { return state_; }
    // Whether the request's head has been read whole (its body may still be coming).
    bool headRead() const { return headRead_; }
    const HttpRequest& request() const { return request_; }
    // For a bad request: the status to answer and why.
    int badStatus() const { return badStatus_; }
    const QByteArray& badReason() const { return badReason_; }

  private:
    enum class Body { none, length, chunked };
    enum class Chunk { size, data, dataEnd, trailer };

    State fail(int status, QByteArray reason);
    State parseHead(const QByteArray& head);
    State readBody();
    State readChunks();

    QByteArray buffer_;
    HttpRequest request_;
    State state_ = State::reading;
    bool headRead_ = false;
    Body body_ = Body::none;
    qsizetype bodyLength_ = 0;  // Content-Length
    qsizetype bodyLimit_ = 0;
    Chunk chunk_ = Chunk::size;
    qsizetype chunkLeft_ = 0;
    qsizetype trailerBytes_ = 0;
    int badStatus_ = 400;
    QByteArray badReason_;
};

// A whole reply of known length.
struct HttpReply {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // beyond the standard ones
};

QByteArray reasonPhrase(int status);
// Whether `value` may stand as a header's value: no CR, LF or other control character (a value
// made of a request's text could otherwise end the header and start others of its choosing).
bool isHeaderValue(QByteArrayView value);
// Status line and headers of a reply that closes the connection after it; chunked when
// `contentLength` is none. None when a header's name is no token or a value (the content type's
// too) is not one isHeaderValue() allows: such a head never goes out.
std::optional<QByteArray> replyHead(int status, const QByteArray& contentType,
                                    std::optional<qsizetype> contentLength,
                                    const QList<QPair<QByteArray, QByteArray>>& headers = {});
// The reply's head and body; a reply whose head replyHead() refuses goes out as a 400 refusal
// instead, without any of its headers or its body.
QByteArray encodeReply(const HttpReply& reply);
// One chunk of a chunked body, and the final empty one.
QByteArray encodeChunk(const QByteArray& data);
inline QByteArray lastChunk() {
    return QByteArrayLiteral("0\r\n\r\n");
}

}  // namespace pm::tools
