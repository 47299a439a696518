/*
 * Computes window frames from plain values, so the same request gives the same frame and no real
 * window or screen is touched. placeWindow first tries the stored frame on the screen its map
 * names; failing that, it picks a target screen and starts from an anchor window or the centre.
 * Both ways end in clampFrame, which has the last word on size and position. The main window's
 * first and restored frames are worked out separately, without a cascade.
 */
#include "host/placement.h"

#include <algorithm>

namespace pm::host {
namespace {

const QSizeF kLargestFirstContent(1440, 900);

// The main window's screen goes before the primary one, so that new windows open beside it. Its
// index is returned as given and must lie within `screens`; only the primary index is checked
// here.
std::optional<std::size_t> targetScreen(const PlacementRequest& request) {
    if (request.mainWindow && request.mainWindow->screen) {
        return request.mainWindow->screen;
    }
    if (request.primary && *request.primary < request.screens.size()) {
        return request.primary;
    }
    if (!request.screens.empty()) {
        return 0;
    }
    return std::nullopt;
}

std::optional<QRectF> anchorOn(const PlacementRequest& request, std::size_t screen) {
    const auto& windows = request.symbolWindows;
    // The list is oldest first, so walking it backwards continues the cascade from the newest
    // window. A window without a screen matches none, as an empty optional equals no index.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!it->minimised && it->screen == screen) {
            return it->frame;
        }
    }
    if (request.mainWindow && request.mainWindow->screen == screen) {
        return request.mainWindow->frame;
    }
    return std::nullopt;
}

}  // namespace

QRectF clampFrame(const QRectF& frame, const QRectF& visible, const QSizeF& minimum) {
    // The visible size is applied last because the minimum may be larger: a minimum of 800 on an
    // area 600 wide gives 600.
    const double width = std::min(visible.width(), std::max(frame.width(), minimum.width()));
    const double height = std::min(visible.height(), std::max(frame.height(), minimum.height()));
    // The width already fits, so the right-hand limit is never left of the area. With an area from
    // 0 to 1920, a frame 400 wide at 1800 moves to 1520.
    const double x = std::min(visible.right() - width, std::max(frame.left(), visible.left()));
    const double y = std::min(visible.bottom() - height, std::max(frame.top(), visible.top()));
    return {x, y, width, height};
}

std::optional<std::size_t> screenMatching(const QVariantMap& screenMap,
                                          const std::vector<ScreenInfo>& screens) {
    const auto findBy = [&](const QString& key,
                            QString ScreenInfo::*field) -> std::optional<std::size_t> {
        const QVariant wanted = screenMap.value(key);
        if (wanted.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < screens.size(); ++index) {
            // The first match wins. Two monitors of one model can share a name, which is why the
            // id is tried before it.
            if (screens[index].*field == wanted.toString()) {
                return index;
            }
        }
        return std::nullopt;
    };
    if (const auto byId = findBy(QStringLiteral("id"), &ScreenInfo::id)) {
        return byId;
    }
    return findBy(QStringLiteral("name"), &ScreenInfo::name);
}

std::optional<QRectF> placeWindow(const PlacementRequest& request) {
    if (request.frame && request.screen) {
        if (const auto screen = screenMatching(*request.screen, request.screens)) {
            return clampFrame(*request.frame, request.screens[*screen].available,
                              request.minimumFrame);
        }
    }
    const auto target = targetScreen(request);
    if (!target) {
        return std::nullopt;
    }
    const QRectF visible = request.screens[*target].available;
    // A stored frame whose screen is gone still gives its size; only its position is dropped.
    const QSizeF size = request.frame ? request.frame->size() : request.currentSize;
    QPointF topLeft;
    if (const auto anchor = anchorOn(request, *target)) {
        // An anchor at (100, 80) puts the new window at (128, 108). At the bottom right the clamp
        // below stops the cascade.
        topLeft = anchor->topLeft() + QPointF(kCascadeOffset, kCascadeOffset);
    } else {
        const QPointF centre = visible.center();
        topLeft = {centre.x() - size.width() * 0.5, centre.y() - size.height() * 0.5};
    }
    return clampFrame(QRectF(topLeft, size), visible, request.minimumFrame);
}

QRectF firstMainFrame(const std::optional<QRectF>& available, const QMarginsF& decorations) {
    const QSizeF extra(decorations.left() + decorations.right(),
                       decorations.top() + decorations.bottom());
    if (!available) {
        return {QPointF(0, 0), kLargestFirstContent + extra};
    }
    // Decorations come off before the limit, so the whole frame fits: 1366 x 768 available with 2
    // x 30 of decorations gives content of 1364 x 738.
    const QSizeF content(
        std::min(available->width() - extra.width(), kLargestFirstContent.width()),
        std::min(available->height() - extra.height(), kLargestFirstContent.height()));
    const QSizeF frame = content + extra;
    const QPointF centre = available->center();
    return {QPointF(centre.x() - frame.width() * 0.5, centre.y() - frame.height() * 0.5), frame};
}

QRectF frameOnScreens(const QRectF& frame, const std::vector<ScreenInfo>& screens,
                      std::optional<std::size_t> primary, const QSizeF& minimum) {
    // Any overlap counts, so a frame that is partly off screen stays where it was.
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](const ScreenInfo& s) {
        return s.available.intersects(frame);
    });
    if (visible || screens.empty()) {
        return frame;
    }
    const std::size_t onto = primary && *primary < screens.size() ? *primary : 0;
    return clampFrame(frame, screens[onto].available, minimum);
}

}  // namespace pm::host
