#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "host/placement.h"
#include "platform/method_channel.h"

class QScreen;
class QWidget;

namespace pm::app::mac {
class HostView;
class ViewRegistry;
}  // namespace pm::app::mac

namespace pm::host {

inline const QString kWindowsChannel = QStringLiteral("plovermint/windows");

// The host's side of the windows channel: it opens, places, titles, focuses and closes the symbol
// windows, each a view of its own in the registry, and tells the app which window became
// active, which symbol window the user closed and where a symbol window now lies.
class WindowsChannel : public QObject {
    Q_OBJECT
  public:
    struct Options {
        platform::Messenger& messenger;
        app::mac::ViewRegistry& registry;
        QWidget& mainWindow;
        std::int64_t mainViewId = 0;
        bool canOpen = true;
        core::Clock& clock = core::Clock::system();
        // Whether the tray icon shows, so that closing the main window may hide it.
        std::function<bool()> trayVisible = [] { return false; };
    };

    explicit WindowsChannel(Options options);
    ~WindowsChannel() override;

    platform::MethodReply handle(const platform::MethodCall& call);
    // Brings the main window up: restored, raised and activated; the desktop may refuse the
    // focus without the activation token of the trader's action (window_activation.h).
    void showMain(const QString& activationToken = {});

    // The open symbol windows, oldest first.
    std::vector<std::int64_t> symbolViewIds() const;
    QWidget* symbolWindow(std::int64_t viewId) const;

    static constexpr std::chrono::milliseconds kFrameReportDelay{300};

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct SymbolWindow;

    platform::MethodReply open(const QVariantMap& arguments);
    // Places the window; returns the frame size it was given, when it was placed.
    std::optional<QSizeF> place(QWidget& window, const std::optional<QRectF>& frame,
                                const std::optional<QVariantMap>& screen);
    void fitFrame(SymbolWindow& record);
    void closeWindow(SymbolWindow& record, bool notify, bool closing);
    void scheduleFrameReport(SymbolWindow& record);
    void reportFrame(const SymbolWindow& record);
    SymbolWindow* recordOf(const QObject* window) const;
    SymbolWindow* recordOf(std::int64_t viewId) const;
    QSizeF minimumFrame() const;

    platform::MethodChannel channel_;
    app::mac::ViewRegistry& registry_;
    QPointer<QWidget> mainWindow_;
    std::int64_t mainViewId_;
    bool canOpen_;
    core::Clock& clock_;
    std::function<bool()> trayVisible_;
    std::vector<std::unique_ptr<SymbolWindow>> symbolWindows_;
};

// Reading the channel's arguments.
std::optional<std::int64_t> viewIdArgument(const QVariantMap& arguments);
std::optional<QRectF> frameArgument(const QVariant& value);
platform::MethodReply badArguments(const platform::MethodCall& call);

// A screen as the channel names it, and all screens in the system's order.
ScreenInfo screenInfo(const QScreen& screen);
std::vector<ScreenInfo> screenInfos();
// Wayland neither lets a client place its windows nor tells it where they are.
bool windowPositionsApply();
// Restores a window as it was before it went to the Dock or the tray (full screen, maximised or
// neither), raises and activates it, with the desktop's activation token when there is one.
// The one way the program brings a window forward for the trader: a second start, a sign-in
// back from the browser, the tray, a notification's action.
void bringUp(QWidget& window, const QString& activationToken = {});
// Keeps, on the window, the state it had while it was last shown, which bringUp restores.
void rememberShownState(QWidget& window);

}  // namespace pm::host
