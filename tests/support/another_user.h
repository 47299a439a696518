#pragma once

// A command run as another user of the machine (nobody, uid 65534), as someone who shares the
// trader's computer: what that user can read of the trader's files. Only root can start one.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

#include <optional>

namespace pm::test {

struct OtherUsersRun {
    int exitCode = -1;
    QByteArray output;
};

// Why no other user can be played here; none when one can.
inline std::optional<QString> noOtherUser() {
    if (::geteuid() != 0) {
        return QStringLiteral("only root can run a command as another user");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        return QStringLiteral("no setpriv here");
    }
    return std::nullopt;
}

// `command` as uid and gid 65534 without groups; none where noOtherUser() says why not.
inline std::optional<OtherUsersRun> runAsAnotherUser(const QStringList& command) {
    if (noOtherUser()) {
        return std::nullopt;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                      command);
    if (!process.waitForFinished(10'000)) {
        return std::nullopt;
    }
    return OtherUsersRun{.exitCode = process.exitCode(), .output = process.readAll()};
}

}  // namespace pm::test
