#pragma once

// An in-memory stream socket: whoever holds it hands server bytes straight to the session's
// listener, and what the session sends is dropped. For the fuzz harness and the benchmark, which
// drive the session without a server.

#include <QByteArray>

#include <utility>

#include "api/stream/stream_connection.h"

namespace pm::test {

class MemoryStreamConnection : public api::StreamConnection {
  public:
    void listen(Listener listener) override { listener_ = std::move(listener); }
    void cancelListen() override { listener_ = {}; }
    void send(const QByteArray&) override {}
    void close() override {}
    void deliver(const QByteArray& bytes) {
        if (listener_.onMessage) {
            listener_.onMessage(bytes);
        }
    }

  private:
    Listener listener_;
};

}  // namespace pm::test
