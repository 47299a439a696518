#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QUrlQuery>

#include <optional>

namespace pm::models {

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
};

// Reads one request from the bytes of a connection as they arrive: request line, headers and a
// body of "Content-Length" bytes. Bodies sent in chunks are refused (411): no client of this
// server sends them.
class RequestReader {
  public:
    static constexpr qsizetype kMaxHeadBytes = 32 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

    enum class State { reading, complete, bad };

    State feed(const QByteArray& bytes);
    State state() const { return state_; }
    const HttpRequest& request() const { return request_; }
    // For a bad request: the status to answer and why.
    int badStatus() const { return badStatus_; }
    const QByteArray& badReason() const { return badReason_; }

  private:
    State fail(int status, QByteArray reason);
    State parseHead(const QByteArray& head);

    QByteArray buffer_;
    bool headDone_ = false;
    qsizetype bodyLength_ = 0;
    HttpRequest request_;
    State state_ = State::reading;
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
// Status line and headers of a reply that closes the connection after it; chunked when
// `contentLength` is none.
QByteArray replyHead(int status, const QByteArray& contentType,
                     std::optional<qsizetype> contentLength,
                     const QList<QPair<QByteArray, QByteArray>>& headers = {});
QByteArray encodeReply(const HttpReply& reply);
// One chunk of a chunked body, and the final empty one.
QByteArray encodeChunk(const QByteArray& data);
inline QByteArray lastChunk() {
    return QByteArrayLiteral("0\r\n\r\n");
}

}  // namespace pm::models
