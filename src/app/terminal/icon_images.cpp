#include "app/terminal/icon_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "api/server_address.h"
#include "core/log.h"

namespace pm::app::terminal {
namespace {

IconImages* installed = nullptr;

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

}  // namespace

// One request under way: the reply, what has been read, the time-out.
struct IconImages::Load {
    QPointer<QNetworkReply> reply;
    QByteArray bytes;
    core::Timer timeout;
    bool done = false;
};

IconImages& IconImages::instance() {
    if (installed != nullptr) {
        return *installed;
    }
    static IconImages* own =
        new IconImages({.allowLoopbackHttp = api::isLoopbackHost(api::serverUrl().host())});
    return *own;
}

void IconImages::setInstance(IconImages* images) {
    installed = images;
}

IconImages::IconImages(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(services) {
    if (services_.network == nullptr) {
        ownNetwork_ = std::make_unique<QNetworkAccessManager>();
        services_.network = ownNetwork_.get();
    }
}

IconImages::~IconImages() {
    for (const auto& load : std::as_const(loads_)) {
        load->done = true;
        if (load->reply) {
            load->reply->disconnect(this);
            load->reply->abort();
            load->reply->deleteLater();
        }
    }
}

bool IconImages::allowedAddress(const QUrl& url, bool allowLoopbackHttp) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == u"https") {
        return true;
    }
    return allowLoopbackHttp && url.scheme() == u"http" && api::isLoopbackHost(url.host());
}

std::optional<QImage> IconImages::image(const QString& address) {
    const auto found = images_.constFind(address);
    if (found != images_.constEnd()) {
        return *found;
    }
    if (failures_.contains(address) || loads_.contains(address)) {
        return std::nullopt;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!allowedAddress(url, services_.allowLoopbackHttp)) {
        failures_.insert(address, true);
        return std::nullopt;
    }
    start(address, url);
    return std::nullopt;
}

void IconImages::start(const QString& address, const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    auto load = std::make_shared<Load>();
    QNetworkReply* reply = services_.network->get(request);
    ++requestsSent_;
    load->reply = reply;
    loads_.insert(address, load);
    const std::weak_ptr<Load> weak = load;

    const auto fail = [this, address, weak] {
        const auto l = weak.lock();
        if (l && !l->done) {
            finish(address, std::nullopt);
        }
    };
    connect(reply, &QNetworkReply::redirected, this, [this, reply, url, fail](const QUrl& to) {
        const QUrl target = url.resolved(to);
        if (sameOrigin(target, url) && allowedAddress(target, services_.allowLoopbackHttp)) {
            emit reply->redirectAllowed();
        } else {
            fail();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, fail] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes) {
            fail();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, weak, fail] {
        const auto l = weak.lock();
        if (!l || l->done) {
            return;
        }
        l->bytes += reply->read(kMaxBytes + 1 - l->bytes.size());
        if (l->bytes.size() > kMaxBytes) {
            fail();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, weak] {
        const auto l = weak.lock();
        if (!l || l->done) {
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(address, std::nullopt);
            return;
        }
        l->bytes += reply->read(kMaxBytes + 1 - l->bytes.size());
        finish(address, l->bytes.size() > kMaxBytes ? std::nullopt : decode(l->bytes));
    });
    load->timeout = services_.clock.singleShot(kTimeout, fail);
}

void IconImages::finish(const QString& address, std::optional<QImage> image) {
    const auto load = loads_.take(address);
    if (!load) {
        return;
    }
    load->done = true;
    load->timeout.cancel();
    if (load->reply) {
        QNetworkReply* reply = load->reply;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (!image) {
        core::logDebug(QStringLiteral("icons: %1 did not load").arg(address));
        failures_.insert(address, true);
        return;
    }
    if (images_.size() >= kMaxImages) {
        images_.clear();
    }
    images_.insert(address, *image);
    notifyListeners();
}

std::optional<QImage> IconImages::decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    // A vector picture may name outside resources; icons are raster images.
    if (format.isEmpty() || format.startsWith("svg")) {
        return std::nullopt;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxEdge || size.height() > kMaxEdge) {
        return std::nullopt;
    }
    reader.setAllocationLimit(16);  // megabytes: a 1024 × 1024 image in 32 bits is 4
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxEdge || image.height() > kMaxEdge) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace pm::app::terminal
