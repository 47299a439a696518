/*
 * Lets a second start of the program pass its message to the first over a local socket. The second
 * process picks its message with messageFor and sends it with handOff, which waits for an "ok";
 * the first one listens, answers, and sorts the message in handleMessage into an activation, a
 * push start or an address. An address is offered to the claim function first, and either way the
 * window is asked to come forward.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/log.h"
#include "platform/app_directories.h"
#include "platform/web_auth_session.h"

namespace pm::platform {

namespace {

// A local socket's address holds 108 bytes with its terminating zero.
constexpr qsizetype kMaxSocketPath = 107;

}  // namespace

SingleInstance::SingleInstance() : SingleInstance(defaultSocketPath()) {}

SingleInstance::SingleInstance(std::optional<QString> socketPath)
    : socketPath_(std::move(socketPath)) {
    // Has to be set before listen(), which creates the socket with these rights.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    server_.close();
}

std::optional<QString> SingleInstance::defaultSocketPath(QString* why) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const auto socketIn = [&](const QString& folder) {
        return socketPathFor(folder, data, QDir::homePath());
    };
    const std::optional<QString> folder = privateRuntimeFolder(
        [&](const QString& candidate) {
            // The limit is in bytes, so the path is measured in the file system's encoding: a
            // letter that takes two bytes there counts twice. A folder whose socket path needs 108
            // bytes is passed over.
            return QFile::encodeName(socketIn(candidate)).size() <= kMaxSocketPath;
        },
        why);
    return folder ? std::optional(socketIn(*folder)) : std::nullopt;
}

QString SingleInstance::socketPathFor(const QString& runtimeFolder, const QString& dataFolder,
                                      const QString& homeFolder) {
    return runtimeFolder + u'/' + instanceNameFor(dataFolder, homeFolder) +
           QStringLiteral(".socket");
}

QString SingleInstance::messageFor(const QStringList& arguments, const QString& scheme) {
    // The colon belongs to the prefix, so with the scheme "plovermint" an argument "plovermint2:x"
    // does not match, while "PLOVERMINT:x" does.
    const QString prefix = scheme + QLatin1Char(':');
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix, Qt::CaseInsensitive)) {
            return argument;
        }
    }
    return kActivate;
}

bool SingleInstance::handOff(const QString& socketPath, const QString& message,
                             const QString& activationToken, std::chrono::milliseconds timeout) {
    QByteArray line = message.toUtf8();
    // A token is the desktop's text without blanks; one that would break the line is left out.
    if (!activationToken.isEmpty() && !activationToken.contains(u'\t') &&
        !activationToken.contains(u'\n')) {
        line += '\t' + activationToken.toUtf8();
    }
    line += '\n';
    // The limit covers message, tab, token and newline together: 8192 bytes still go out, 8193 do
    // not.
    if (line.size() > kMaxMessage) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // The timeout holds for each of the three waits and not for their sum, so the default of 2
    // seconds can add up to about 6.
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) {
        return false;
    }
    socket.write(line);
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count()))) {
        return false;
    }
    // The running instance answers once it has the message, so the caller may exit.
    socket.waitForReadyRead(static_cast<int>(timeout.count()));
    // No answer in time reads as empty and gives false, like any answer that does not begin with
    // "ok".
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::listen() {
    if (!socketPath_) {
        QString why;
        // Searches again only for the reason of the refusal; the path it returns is not used.
        defaultSocketPath(&why);
        core::logDebug(
            QStringLiteral("PloverMint runs without the one-instance socket: no folder for it "
                           "that only this user can enter (%1 refused), so a second start, a "
                           "sign-in's return from the browser too, starts a program of its own")
                .arg(why));
        return false;
    }
    // With access options Qt moves a new socket over whatever file is there, so a running
    // instance is asked first; a file that nobody answers is left from one that ended abruptly.
    QLocalSocket probe;
    probe.connectToServer(*socketPath_);
    if (probe.waitForConnected(200)) {
        core::logDebug(QStringLiteral("single instance: another instance is listening"));
        return false;
    }
    QLocalServer::removeServer(*socketPath_);
    if (!server_.listen(*socketPath_)) {
        core::logDebug(QStringLiteral("single instance: cannot listen: ") + server_.errorString());
        return false;
    }
    return true;
}

void SingleInstance::onNewConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A message may arrive in pieces. Nothing is taken until its newline is there, and a
            // sender that passes 8192 bytes without one is cut off.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage) {
                    core::logDebug(QStringLiteral("single instance: message too long"));
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage + 1).trimmed();
            // The answer goes out before the message is acted on, so the sender need not wait for
            // the claim function or the window.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            // The first tab divides the line: "activate", a tab and "abc" give the message
            // "activate" with the token "abc". Without a tab the whole line is the message and the
            // token is empty.
            const qsizetype tab = line.indexOf('\t');
            handleMessage(QString::fromUtf8(tab < 0 ? line : line.left(tab)),
                          tab < 0 ? QString() : QString::fromUtf8(line.mid(tab + 1)));
        });
    }
}

void SingleInstance::handleMessage(const QString& message, const QString& activationToken) {
    if (message.isEmpty() || message == kActivate) {
        emit activateRequested(activationToken);
        return;
    }
    if (message == kPushActivation) {
        emit pushActivation();
        return;
    }
    const QUrl url(message, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        core::logDebug(QStringLiteral("single instance: ignored a message that is no address"));
        return;
    }
    // Without a claim function every address that gets here is unclaimed.
    if (!claim_ || !claim_(url)) {
        core::logDebug(QStringLiteral("single instance: unclaimed ") + addressForLog(url));
        emit unclaimed(url);
    }
    // The trader comes back from the browser (or another program) to this one.
    emit activateRequested(activationToken);
}

}  // namespace pm::platform
