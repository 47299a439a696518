// A contract icon as any address may serve it: any body decodes to an image or to none, never
// crashes, and never yields an empty image, one past the icons' edge or one in another format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "app/terminal/icon_images.h"
#include "core/log.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pm::app::terminal::IconImages;
    pm::core::setLogSink([](const QString&) {});
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QImage> image = IconImages::decode(body)) {
        if (image->isNull() || image->width() > IconImages::kMaxEdge ||
            image->height() > IconImages::kMaxEdge ||
            image->format() != QImage::Format_ARGB32_Premultiplied) {
            pm::test::fuzzCheckFailed(
                "an icon decoded is a premultiplied image within the largest edge");
        }
    }
    return 0;
}
