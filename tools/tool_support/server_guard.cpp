/*
 * Decides from a request's headers alone whether a loopback server should answer it, and loads the
 * secret that the control check compares against. Both refusal functions hand back a ready
 * plain-text reply, or nullopt to let the request go on. Host and Origin pass through the same
 * authority check, so each must name a loopback host with the server's port. Nothing is kept
 * between calls: the caller passes in the port and the secret.
 */
#include "tool_support/server_guard.h"

#include <QFile>

#include <stdexcept>

#include "core/keyed_digest.h"

namespace pm::tools {

namespace {

constexpr qsizetype kMinSecretLength = 16;

HttpReply plain(int status, const QString& text) {
    return HttpReply{.status = status, .body = text.toUtf8() + '\n'};
}

// "<scheme-less host>:<port>" as this server's own: the loopback names it answers for.
bool isOwnAuthority(QByteArrayView authority, quint16 port) {
    const QByteArray suffix = ':' + QByteArray::number(port);
    // The colon is part of the suffix, so for port 8080 "localhost:18080" fails, while
    // "localhost:8080" leaves "localhost" to compare.
    if (!authority.endsWith(suffix)) {
        return false;
    }
    const QByteArrayView host = authority.first(authority.size() - suffix.size());
    return host == "127.0.0.1" || host.compare("localhost", Qt::CaseInsensitive) == 0 ||
           host == "[::1]";
}

}  // namespace

QByteArray readSecretFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the secret file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    // Trimming comes before the length check, so a final newline neither counts nor becomes part
    // of the secret.
    const QByteArray secret = file.read(4096).trimmed();
    if (secret.size() < kMinSecretLength) {
        throw std::runtime_error("the secret file " + path.toStdString() +
                                 " holds fewer than 16 characters");
    }
    return secret;
}

std::optional<HttpReply> refuseForeign(const HttpRequest& head, quint16 port) {
    if (!isOwnAuthority(head.header("host").value_or(QByteArray()), port)) {
        return plain(421, QStringLiteral("This server answers for 127.0.0.1:%1, localhost:%1 and "
                                         "[::1]:%1 only.")
                              .arg(port));
    }
    const std::optional<QByteArray> origin = head.header("origin");
    if (origin && !fromOwnPage(head, port)) {
        return plain(403, QStringLiteral("Requests from pages of other sites are refused."));
    }
    return std::nullopt;
}

bool carriesSecret(const HttpRequest& head, QByteArrayView secret) {
    const std::optional<QByteArray> given = head.header(kSecretHeader);
    return !secret.isEmpty() && given && core::sameSecret(*given, secret);
}

bool fromOwnPage(const HttpRequest& head, quint16 port) {
    const QByteArray origin = head.header("origin").value_or(QByteArray());
    return origin.startsWith("http://") && isOwnAuthority(QByteArrayView(origin).sliced(7), port);
}

std::optional<HttpReply> refuseControl(const HttpRequest& head, QByteArrayView secret) {
    if (secret.isEmpty()) {
        return plain(403, QStringLiteral("The control endpoint is closed: this server was started "
                                         "without --secret-file."));
    }
    if (!carriesSecret(head, secret)) {
        return plain(403, QStringLiteral("The control endpoint wants the run's secret in a "
                                         "Plovermint-Secret header."));
    }
    return std::nullopt;
}

}  // namespace pm::tools
