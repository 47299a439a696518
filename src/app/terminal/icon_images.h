#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/observable.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace pm::app::terminal {

// The contract icons that listings name by address, loaded over the network and decoded with
// limits, since the addresses come from outside: https only (plain http only to a loopback host,
// and only in builds that talk to a loopback server), redirects only to the same scheme and
// host, at most kMaxBytes read within kTimeout, at most kMaxEdge pixels a side, no vector
// formats. One request per address at a time; a failed address is not asked for again until
// forgetFailures(). Notifies when an image has arrived. Main thread only.
class IconImages : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr qint64 kMaxBytes = 512 * 1024;
    static constexpr std::chrono::milliseconds kTimeout{10'000};
    static constexpr int kMaxEdge = 1024;
    static constexpr int kMaxImages = 512;

    struct Services {
        QNetworkAccessManager* network = nullptr;  // a manager of its own when none
        core::Clock& clock = core::Clock::system();
        // Development builds, whose server is on loopback, may load icons from loopback http.
        bool allowLoopbackHttp = false;
    };

    // The process's loader, over the build's server address; made on first use.
    static IconImages& instance();
    // Makes `images` the instance() (none: the process's own again), for tests.
    static void setInstance(IconImages* images);

    explicit IconImages(Services services, QObject* parent = nullptr);
    ~IconImages() override;

    // Whether an address may be asked for at all.
    static bool allowedAddress(const QUrl& url, bool allowLoopbackHttp);

    // The image of an address once it has arrived. Otherwise asks for it, unless a request is
    // under way or the address failed; none until then.
    std::optional<QImage> image(const QString& address);
    bool failed(const QString& address) const { return failures_.contains(address); }
    bool loading(const QString& address) const { return loads_.contains(address); }
    // Requests sent so far.
    int requestsSent() const { return requestsSent_; }

    // The catalog changed: failed addresses may be asked for again.
    void forgetFailures() { failures_.clear(); }

    // A body as it arrived, decoded within the limits above: a raster image (any format but a
    // vector one) of at most kMaxEdge pixels a side, in premultiplied ARGB32; none otherwise.
    static std::optional<QImage> decode(const QByteArray& bytes);

  private:
    struct Load;

    void start(const QString& address, const QUrl& url);
    void finish(const QString& address, std::optional<QImage> image);

    Services services_;
    std::unique_ptr<QNetworkAccessManager> ownNetwork_;
    QHash<QString, QImage> images_;
    QHash<QString, std::shared_ptr<Load>> loads_;
    QHash<QString, bool> failures_;
    int requestsSent_ = 0;
};

}  // namespace pm::app::terminal
