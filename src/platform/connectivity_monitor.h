#pragma once

#include <QList>
#include <QObject>

namespace pm::platform {

enum class ConnectionKind { Wifi, Ethernet, Mobile, Vpn, Bluetooth, Satellite, Other, None };

// The active connection kinds: one or more real kinds when online, or exactly {None}.
using ConnectionKinds = QList<ConnectionKind>;

// Offline only when the platform says exactly "none".
inline bool isOnline(const ConnectionKinds& kinds) {
    return kinds != ConnectionKinds{ConnectionKind::None};
}

// The platform's network connectivity. changed() reports each change as the new list of
// connection kinds; a list equal to the previous one is not reported again. Main thread.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    virtual ConnectionKinds current() const = 0;

  signals:
    void changed(const pm::platform::ConnectionKinds& kinds);
};

// Over QNetworkInformation. Without a backend (CI, minimal systems) or with an unknown state it
// reports {Other}: unknown counts as online, so the program never talks itself offline.
class QtConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT

  public:
    explicit QtConnectivityMonitor(QObject* parent = nullptr);
    ConnectionKinds current() const override { return current_; }

  private:
    ConnectionKinds read() const;
    void refresh();

    ConnectionKinds current_;
};

// For tests: report() sets the kinds and emits changed() when they differ.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT

  public:
    explicit FakeConnectivityMonitor(ConnectionKinds initial = {ConnectionKind::Wifi},
                                     QObject* parent = nullptr)
        : ConnectivityMonitor(parent), current_(std::move(initial)) {}
    ConnectionKinds current() const override { return current_; }

    void report(const ConnectionKinds& kinds) {
        if (kinds == current_) {
            return;
        }
        current_ = kinds;
        emit changed(current_);
    }

  private:
    ConnectionKinds current_;
};

}  // namespace pm::platform
