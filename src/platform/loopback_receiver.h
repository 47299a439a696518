#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <list>

#include "core/clock.h"

namespace pm::platform {

// An HTTP receiver of the program on 127.0.0.1, where a browser comes back with one request (a
// sign-in's redirect). Any local process can reach its port, so it holds few connections whose
// request head has not come whole: at most kMaxUnfinished (a newer one closes one of them) and
// none for longer than kHeadTimeout. Nobody can hold the program's descriptors or keep the
// browser's request waiting that way. Of the unfinished ones it closes the oldest that has sent
// something, or been open past kSilentGrace; one that has sent nothing yet and is new may be the
// browser's, whose request is on its way, and goes only when all are such. What waits unread is
// read before it chooses. A connection whose head has come is its reader's (to answer, now or
// later), out of these bounds.
class LoopbackReceiver : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxUnfinished = 8;
    static constexpr std::chrono::milliseconds kHeadTimeout{3000};
    static constexpr std::chrono::milliseconds kSilentGrace{500};
    // A connection that sends more than this without its reader taking it is closed.
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    // Given a connection and all it has sent so far: true once it has taken the connection,
    // false while what came is not yet a whole request head.
    using Reader = std::function<bool(QTcpSocket& socket, const QByteArray& received)>;

    explicit LoopbackReceiver(Reader reader, core::TimerFactory& timers = core::Clock::system());
    ~LoopbackReceiver() override;

    // Listens on 127.0.0.1 at a free port; false when it cannot (errorString() says why).
    bool listen();
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    // Connections held whose head has not come whole.
    int unfinished() const { return static_cast<int>(unfinished_.size()); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Unfinished {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        Clock::time_point openedAt;
        core::Timer deadline;
    };
    static constexpr int kAcceptBatch = 4;
    static constexpr int kListenBacklog = 4096;

    void acceptSoon();
    void accept();
    void hold(QTcpSocket* socket);
    void watch(QTcpSocket* socket);
    void readMore(QTcpSocket* socket);
    void forget(const QTcpSocket* socket);
    // Reads what waits unread on every held connection (and so hands on the heads that came).
    void readWaiting();
    // Closes one unfinished connection to make room.
    void makeRoom();
    std::list<Unfinished>::iterator find(const QTcpSocket* socket);

    Reader reader_;
    core::TimerFactory& timers_;
    QTcpServer server_;
    std::list<Unfinished> unfinished_;  // oldest first
    bool acceptQueued_ = false;
};

}  // namespace pm::platform
