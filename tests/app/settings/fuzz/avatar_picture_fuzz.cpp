// An avatar picture as any server may send it: any body decodes to a picture or to none, never
// crashes, and never yields a picture past the decoder's limit (32 MB of pixels).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>

#include "app/settings/avatar_images.h"
#include "core/log.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pm::core::setLogSink([](const QString&) {});
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QImage> picture = pm::app::shell::decodeAvatarPicture(body);
    if (picture) {
        const qint64 bytes = qint64(picture->bytesPerLine()) * picture->height();
        if (picture->isNull() || bytes > qint64(pm::app::shell::AvatarImages::kDecodeLimitMb)
                                             << 20) {
            pm::test::fuzzCheckFailed("a picture decoded is an image within the decode limit");
        }
    }
    return 0;
}
