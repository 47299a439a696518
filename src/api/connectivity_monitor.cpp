#include "api/connectivity_monitor.h"

#include <QNetworkInformation>

#include "core/clock.h"
#include "core/log.h"

namespace pm::api {

namespace {

QList<ConnectionKind> kindsOf(const QNetworkInformation& info) {
    // Without a backend the state is unknown, which counts as online.
    if (info.reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectionKind::none};
    }
    switch (info.transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::bluetooth};
        default:
            return {ConnectionKind::other};
    }
}

}  // namespace

AppConnectivityMonitor::AppConnectivityMonitor(core::Clock& clock, bool listen)
    : clock_(clock), createdAt_(clock.monotonic()) {
    if (listen) {
        listenToPlatform();
    }
}

AppConnectivityMonitor::AppConnectivityMonitor() : AppConnectivityMonitor(core::Clock::system()) {}

void AppConnectivityMonitor::listenToPlatform() {
    if (!QNetworkInformation::loadDefaultBackend()) {
        core::logNote(core::platformLog(),
                      QStringLiteral("Connectivity: no platform backend; assuming online"));
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    const auto changed = [this, info] { onConnectivityChanged(kindsOf(*info)); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

void AppConnectivityMonitor::onConnectivityChanged(const QList<ConnectionKind>& kinds) {
    if (previous_ == kinds) {
        return;
    }
    previous_ = kinds;
    const bool online = !(kinds.size() == 1 && kinds.first() == ConnectionKind::none);
    if (firstEvent_) {
        firstEvent_ = false;
        if (!online && clock_.monotonic() - createdAt_ < std::chrono::seconds(1)) {
            return;
        }
    }
    notifyListeners(online);
}

}  // namespace pm::api
