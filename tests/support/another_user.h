#pragma once

// A command run as another user of the machine (nobody, uid 65534), as someone who shares the
// trader's computer: what that user can read of the trader's files. Only root can start one.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

#include <optional>

#include "support/run_task.h"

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

// Starts `command` in `process` as uid and gid 65534 without groups; false where noOtherUser()
// says why not.
inline bool startAsAnotherUser(QProcess& process, const QStringList& command) {
    if (noOtherUser()) {
        return false;
    }
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                      command);
    return true;
}

// Starts `command` in `process` as another user where one can be played, else as this one: a
// local server, or a program's loopback receiver, tells no user apart, so that another process
// of this user tries the same thing.
inline void startAsAnotherUserIfAny(QProcess& process, const QStringList& command) {
    if (!startAsAnotherUser(process, command)) {
        process.start(command.front(), command.mid(1));
    }
}

// `command` as uid and gid 65534 without groups; none where noOtherUser() says why not. The
// calling thread's events are handled meanwhile, so that the command may ask a server of this
// process.
inline std::optional<OtherUsersRun> runAsAnotherUser(const QStringList& command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!startAsAnotherUser(process, command)) {
        return std::nullopt;
    }
    if (!processEventsUntil([&] { return process.state() == QProcess::NotRunning; },
                            std::chrono::seconds(10))) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return OtherUsersRun{.exitCode = process.exitCode(), .output = process.readAll()};
}

}  // namespace pm::test
