#pragma once

// Another local user's crowd of connections to a loopback port (the loopback_crowd program), as
// its own process, run as another user where the tests can play one, until this goes.

#include <QProcess>
#include <QStringList>

#include "support/another_user.h"

namespace pm::test {

class LoopbackCrowd {
  public:
    // `program`: loopback_crowd's file; `arguments`: its mode and what that takes.
    LoopbackCrowd(const QString& program, const QStringList& arguments) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine()) {
                const QList<QByteArray> counts = process_.readLine().trimmed().split(' ');
                if (counts.size() == 2) {
                    reopened_ = counts[1].toLong();
                }
            }
        });
        startAsAnotherUserIfAny(process_, QStringList{program} + arguments);
    }
    ~LoopbackCrowd() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    LoopbackCrowd(const LoopbackCrowd&) = delete;
    LoopbackCrowd& operator=(const LoopbackCrowd&) = delete;

    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Connections the port closed (or refused), each opened again, as the crowd last said.
    long reopened() const { return reopened_; }

  private:
    QProcess process_;
    long reopened_ = 0;
};

// One POST of another user to a loopback port (loopback_crowd's "post"), served meanwhile by this
// thread's events: the status it got, 0 when none came.
inline int postAsAnotherUser(const QString& program, quint16 port, const QByteArray& target,
                             const QByteArray& contentType, const QByteArray& body) {
    QProcess process;
    startAsAnotherUserIfAny(
        process, {program, QStringLiteral("post"), QString::number(port), QString::fromUtf8(target),
                  QString::fromUtf8(contentType), QString::fromLatin1(body.toHex())});
    if (!processEventsUntil([&] { return process.state() == QProcess::NotRunning; },
                            std::chrono::seconds(10))) {
        process.kill();
        process.waitForFinished(1000);
        return 0;
    }
    const QByteArray reply = process.readAllStandardOutput();
    return reply.startsWith("HTTP/1.") ? reply.mid(9, 3).toInt() : 0;
}

// POSTs of another user to a loopback port, one after the other, each on a connection of its
// own, in one process (loopback_crowd's "posts"), served meanwhile by this thread's events: the
// status each got, 0 where none came.
inline QList<int> postsAsAnotherUser(const QString& program, quint16 port, const QByteArray& target,
                                     const QByteArray& contentType,
                                     const QList<QByteArray>& bodies) {
    QStringList arguments{program, QStringLiteral("posts"), QString::number(port),
                          QString::fromUtf8(target), QString::fromUtf8(contentType)};
    for (const QByteArray& body : bodies) {
        arguments.append(QString::fromLatin1(body.toHex()));
    }
    QProcess process;
    startAsAnotherUserIfAny(process, arguments);
    QList<int> statuses(bodies.size(), 0);
    if (!processEventsUntil([&] { return process.state() == QProcess::NotRunning; },
                            std::chrono::seconds(30))) {
        process.kill();
        process.waitForFinished(1000);
        return statuses;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (qsizetype i = 0; i < bodies.size() && i < lines.size(); ++i) {
        statuses[i] = lines[i].startsWith("HTTP/1.") ? lines[i].mid(9, 3).toInt() : 0;
    }
    return statuses;
}

}  // namespace pm::test
