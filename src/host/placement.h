#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <optional>
#include <vector>

namespace pm::host {

// Window placement as pure functions. Frames are Qt's global logical coordinates: x, y is the
// top-left corner of the window with its decorations, y grows downwards.

struct ScreenInfo {
    QString id;        // the serial number, else the system's name of the output
    QString name;      // manufacturer and model, else the system's name
    QRectF available;  // the area windows may use (without panels and docks)
};

// A window already on screen, as an anchor of the cascade.
struct PlacedWindow {
    QRectF frame;
    std::optional<std::size_t> screen;  // index into the screen list
    bool minimised = false;
};

struct PlacementRequest {
    std::optional<QRectF> frame;        // the app's stored frame, when it sent a whole one
    std::optional<QVariantMap> screen;  // the app's screen map, when it sent one
    std::vector<ScreenInfo> screens;
    std::optional<std::size_t> primary;
    std::optional<PlacedWindow> mainWindow;   // only while the main window is visible
    std::vector<PlacedWindow> symbolWindows;  // oldest first
    QSizeF currentSize;                       // the new window's frame size before placing
    QSizeF minimumFrame;                      // the frame that holds the minimum content
};

inline constexpr double kCascadeOffset = 28;

// Fits `frame` into `visible`: the minimum size beats the request, the visible area beats both.
QRectF clampFrame(const QRectF& frame, const QRectF& visible, const QSizeF& minimum);

// The screen a screen map names: by "id" first, then by "name"; none when neither matches.
std::optional<std::size_t> screenMatching(const QVariantMap& screenMap,
                                          const std::vector<ScreenInfo>& screens);

// The new window's frame; none when there is no screen at all (the window is then centred).
std::optional<QRectF> placeWindow(const PlacementRequest& request);

// The main window's first frame: content of min(available less decorations, 1440 x 900),
// centred on `available`; 1440 x 900 plus decorations at the origin without any screen.
QRectF firstMainFrame(const std::optional<QRectF>& available, const QMarginsF& decorations);

// A stored frame that lies on no screen's available area moves onto the primary screen.
QRectF frameOnScreens(const QRectF& frame, const std::vector<ScreenInfo>& screens,
                      std::optional<std::size_t> primary, const QSizeF& minimum);

}  // namespace pm::host
