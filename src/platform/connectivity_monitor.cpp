/*
 * Translates Qt's reachability and transport medium into a list of connection kinds and caches it.
 * Both Qt signals lead to refresh(), which reads the state afresh and emits changed() only when
 * the list differs from current_.
 */
#include "platform/connectivity_monitor.h"

#include <QNetworkInformation>

namespace pm::platform {

QtConnectivityMonitor::QtConnectivityMonitor(QObject* parent) : ConnectivityMonitor(parent) {
    if (QNetworkInformation::loadDefaultBackend()) {
        if (QNetworkInformation* information = QNetworkInformation::instance()) {
            connect(information, &QNetworkInformation::reachabilityChanged, this,
                    &QtConnectivityMonitor::refresh);
            connect(information, &QNetworkInformation::transportMediumChanged, this,
                    &QtConnectivityMonitor::refresh);
        }
    }
    // Read after the backend is loaded, as instance() is null before that. The first value is
    // stored without a signal.
    current_ = read();
}

ConnectionKinds QtConnectivityMonitor::read() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (information == nullptr) {
        return {ConnectionKind::Other};
    }
    // Only Disconnected means offline; Local, Site and Unknown fall through to the medium, so a
    // network without internet access still counts as online.
    if (information->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectionKind::None};
    }
    switch (information->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::Ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::Wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::Mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::Bluetooth};
        default:
            return {ConnectionKind::Other};
    }
}

void QtConnectivityMonitor::refresh() {
    const ConnectionKinds kinds = read();
    // Going from Site to Online on Wi-Fi gives {Wifi} both times and reports nothing.
    if (kinds == current_) {
        return;
    }
    current_ = kinds;
    emit changed(current_);
}

}  // namespace pm::platform
