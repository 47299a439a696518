#include "host/windows_channel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <limits>
#include <utility>

#include "app/mac/ui/host_view.h"
#include "app/mac/view_registry.h"
#include "platform/window_activation.h"

namespace pm::host {
namespace {

// The state a window had while it was last shown (full screen, maximised or neither), kept on
// the window for bringUp.
constexpr char kShownStateProperty[] = "plovermintShownState";
// A state held this long while shown is the window's own, not a step of its going away: a
// window manager drops full screen as it minimises a window, just before it does.
constexpr int kSettledStateMs = 250;

class ShownStateMemory final : public QObject {
  public:
    explicit ShownStateMemory(QWidget& window) : QObject(&window), window_(window) {
        settled_.setSingleShot(true);
        settled_.setInterval(kSettledStateMs);
        connect(&settled_, &QTimer::timeout, this, [this] { keep(); });
        keep();
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) {
            if (shown()) {
                settled_.start();
            } else {
                settled_.stop();
            }
        }
        return false;
    }

  private:
    bool shown() const { return window_.isVisible() && !window_.isMinimized(); }
    void keep() {
        if (shown()) {
            window_.setProperty(
                kShownStateProperty,
                int(window_.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)));
        }
    }

    QWidget& window_;
    QTimer settled_;
};

const QSize kSymbolContent(1100, 720);
const QSize kSymbolMinimumContent(860, 560);

bool isNumber(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double;
}

QVariantMap frameMap(const QRectF& frame) {
    return {{QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("w"), frame.width()},
            {QStringLiteral("h"), frame.height()}};
}

QVariantMap viewIdMap(std::int64_t viewId) {
    return {{QStringLiteral("viewId"), qint64(viewId)}};
}

std::optional<std::size_t> screenIndex(const QWidget& window) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(window.screen());
    return index < 0 ? std::nullopt : std::optional<std::size_t>(index);
}

PlacedWindow placed(const QWidget& window) {
    return {.frame = QRectF(window.frameGeometry()),
            .screen = screenIndex(window),
            .minimised = window.isMinimized()};
}

}  // namespace

struct WindowsChannel::SymbolWindow {
    std::int64_t viewId = 0;
    QPointer<app::mac::HostView> window;
    core::Timer frameTimer;
    // The frame size placed before the window had its decorations, until it is first shown.
    std::optional<QSizeF> placedFrame;
};

std::optional<std::int64_t> viewIdArgument(const QVariantMap& arguments) {
    const QVariant value = arguments.value(QStringLiteral("viewId"));
    if (!isNumber(value)) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::Double) {
        return value.toLongLong();
    }
    // Cut, not rounded; a number outside the integers names no view.
    const double number = std::trunc(value.toDouble());
    constexpr double kLimit = 9.2233720368547758e18;
    if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<QRectF> frameArgument(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    double numbers[4];
    const char* keys[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const QVariant entry = map.value(QString::fromLatin1(keys[i]));
        if (!isNumber(entry) || !std::isfinite(entry.toDouble())) {
            return std::nullopt;
        }
        numbers[i] = entry.toDouble();
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

platform::MethodReply badArguments(const platform::MethodCall& call) {
    return platform::MethodReply::error(QStringLiteral("bad_arguments"),
                                        call.method + QStringLiteral(" got ") +
                                            platform::renderArguments(call.arguments) +
                                            QLatin1Char('.'));
}

ScreenInfo screenInfo(const QScreen& screen) {
    const QString serial = screen.serialNumber();
    const QString model =
        QStringList{screen.manufacturer(), screen.model()}.join(QLatin1Char(' ')).trimmed();
    return {.id = serial.isEmpty() ? screen.name() : serial,
            .name = model.isEmpty() ? screen.name() : model,
            .available = QRectF(screen.availableGeometry())};
}

std::vector<ScreenInfo> screenInfos() {
    std::vector<ScreenInfo> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back(screenInfo(*screen));
    }
    return result;
}

bool windowPositionsApply() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void rememberShownState(QWidget& window) {
    new ShownStateMemory(window);
}

void bringUp(QWidget& window, const QString& activationToken) {
    // A window in the Dock or the tray comes back as it was shown last: full screen, maximised
    // or neither (the window manager or Qt may have dropped that as it went).
    const bool away = !window.isVisible() || window.isMinimized();
    const QVariant kept = window.property(kShownStateProperty);
    if (away) {
        const Qt::WindowStates state = kept.isValid() ? Qt::WindowStates(kept.toInt())
                                                      : window.windowState() & ~Qt::WindowMinimized;
        window.setWindowState(state);
    }
    if (!window.isVisible()) {
        window.show();
    }
    if (QWindow* handle = window.windowHandle()) {
        platform::raiseAndActivate(*handle, activationToken);
    } else {
        window.raise();
        window.activateWindow();
    }
}

WindowsChannel::WindowsChannel(Options options)
    : channel_(options.messenger, kWindowsChannel, platform::Messenger::Side::Host),
      registry_(options.registry),
      mainWindow_(&options.mainWindow),
      mainViewId_(options.mainViewId),
      canOpen_(options.canOpen),
      clock_(options.clock),
      trayVisible_(std::move(options.trayVisible)) {
    options.mainWindow.installEventFilter(this);
    rememberShownState(options.mainWindow);
    channel_.setHandler(this, [this](const platform::MethodCall& call) { return handle(call); });
}

WindowsChannel::~WindowsChannel() {
    channel_.setHandler(nullptr, nullptr);
    while (!symbolWindows_.empty()) {
        closeWindow(*symbolWindows_.back(), false, false);
    }
}

platform::MethodReply WindowsChannel::handle(const platform::MethodCall& call) {
    const QVariantMap arguments = call.argumentMap();
    const QString& method = call.method;
    if (method == QLatin1String("open")) {
        return open(arguments);
    }
    if (method == QLatin1String("showMain")) {
        // "activationToken": the desktop's permission for the trader's action, when one came.
        showMain(arguments.value(QStringLiteral("activationToken")).toString());
        return platform::MethodReply::success();
    }
    if (method != QLatin1String("close") && method != QLatin1String("setTitle") &&
        method != QLatin1String("focus")) {
        return platform::MethodReply::notImplemented();
    }
    const auto viewId = viewIdArgument(arguments);
    if (!viewId) {
        return badArguments(call);
    }
    SymbolWindow* record = recordOf(*viewId);
    QWidget* window = *viewId == mainViewId_ ? mainWindow_.data()
                      : record               ? record->window.data()
                                             : nullptr;
    if (method == QLatin1String("close")) {
        if (record) {
            closeWindow(*record, false, false);
        }
    } else if (method == QLatin1String("setTitle")) {
        const QVariant title = arguments.value(QStringLiteral("title"));
        if (title.typeId() != QMetaType::QString) {
            return badArguments(call);
        }
        if (window) {
            window->setWindowTitle(title.toString());
        }
    } else if (window) {
        bringUp(*window);
    }
    return platform::MethodReply::success();
}

void WindowsChannel::showMain(const QString& activationToken) {
    if (mainWindow_) {
        bringUp(*mainWindow_, activationToken);
    }
}

platform::MethodReply WindowsChannel::open(const QVariantMap& arguments) {
    if (!canOpen_) {
        return platform::MethodReply::error(QStringLiteral("unsupported"),
                                            QStringLiteral("This Paneo engine cannot add views."));
    }
    const QVariant symbol = arguments.value(QStringLiteral("symbol"));
    if (symbol.typeId() != QMetaType::QString) {
        return platform::MethodReply::error(QStringLiteral("bad_arguments"),
                                            QStringLiteral("open needs a symbol."));
    }
    auto* window = new app::mac::HostView();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMinimumSize(kSymbolMinimumContent);
    window->resize(kSymbolContent);
    window->setWindowTitle(symbol.toString() + QStringLiteral(" — PloverMint"));

    const QVariant screen = arguments.value(QStringLiteral("screen"));
    const std::optional<QRectF> stored = frameArgument(arguments.value(QStringLiteral("frame")));
    const std::optional<QSizeF> placedFrame = place(
        *window, stored,
        screen.typeId() == QMetaType::QVariantMap ? std::optional(screen.toMap()) : std::nullopt);

    auto owned = std::make_unique<SymbolWindow>();
    SymbolWindow& record = *owned;
    // A stored frame is an outer size: kept once the window's own decorations are known.
    if (stored) {
        record.placedFrame = placedFrame;
    }
    record.viewId = registry_.registerView(window);
    record.window = window;
    symbolWindows_.push_back(std::move(owned));
    window->installEventFilter(this);
    rememberShownState(*window);

    // Shown on the next turn, so the app can fill the view first; never once closed.
    QTimer::singleShot(0, window, [this, window] {
        if (recordOf(window) != nullptr) {
            window->show();
        }
    });
    scheduleFrameReport(record);
    return platform::MethodReply::success(qint64(record.viewId));
}

QSizeF WindowsChannel::minimumFrame() const {
    QSizeF margins(0, 0);
    if (mainWindow_ && mainWindow_->isVisible()) {
        const QRect frame = mainWindow_->frameGeometry();
        const QRect content = mainWindow_->geometry();
        margins = QSizeF(frame.width() - content.width(), frame.height() - content.height());
    }
    return QSizeF(kSymbolMinimumContent) + margins;
}

std::optional<QSizeF> WindowsChannel::place(QWidget& window, const std::optional<QRectF>& frame,
                                            const std::optional<QVariantMap>& screen) {
    const QSizeF minimum = minimumFrame();
    const QSizeF margins = minimum - QSizeF(kSymbolMinimumContent);
    PlacementRequest request{.frame = frame,
                             .screen = screen,
                             .screens = screenInfos(),
                             .currentSize = QSizeF(window.size()) + margins,
                             .minimumFrame = minimum};
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
    if (primary >= 0) {
        request.primary = primary;
    }
    if (mainWindow_ && mainWindow_->isVisible()) {
        request.mainWindow = placed(*mainWindow_);
    }
    for (const auto& record : symbolWindows_) {
        if (record->window) {
            request.symbolWindows.push_back(placed(*record->window));
        }
    }
    const auto result = placeWindow(request);
    if (!result) {
        return std::nullopt;  // no screen: the window system centres it
    }
    window.resize((result->size() - margins).toSize());
    if (windowPositionsApply()) {
        window.move(result->topLeft().toPoint());
    }
    return result->size();
}

void WindowsChannel::fitFrame(SymbolWindow& record) {
    const std::optional<QSizeF> placed = std::exchange(record.placedFrame, std::nullopt);
    QWidget* window = record.window.data();
    if (!placed || window == nullptr) {
        return;
    }
    // The decorations were guessed from the main window (none while it is hidden); now that the
    // window has its own, its outer size is made the placed one.
    const QSize frame = window->frameGeometry().size();
    const QSize margins = frame - window->size();
    if (frame != placed->toSize() && margins != QSize(0, 0)) {
        window->resize(placed->toSize() - margins);
    }
}

void WindowsChannel::closeWindow(SymbolWindow& record, bool notify, bool closing) {
    const auto found = std::find_if(symbolWindows_.begin(), symbolWindows_.end(),
                                    [&](const auto& entry) { return entry.get() == &record; });
    if (found == symbolWindows_.end()) {
        return;
    }
    const std::unique_ptr<SymbolWindow> owned = std::move(*found);
    symbolWindows_.erase(found);
    owned->frameTimer.cancel();
    const QPointer<app::mac::HostView> window = owned->window;
    if (window) {
        window->removeEventFilter(this);
    }
    registry_.unregisterView(owned->viewId);
    if (window) {
        if (!closing) {
            window->close();
        }
        window->deleteLater();
    }
    if (notify) {
        channel_.send(QStringLiteral("closed"), viewIdMap(owned->viewId));
    }
}

void WindowsChannel::scheduleFrameReport(SymbolWindow& record) {
    SymbolWindow* target = &record;
    record.frameTimer = clock_.singleShot(kFrameReportDelay, [this, target] {
        // The record owns the timer: while it fires, the record is still there.
        reportFrame(*target);
    });
}

void WindowsChannel::reportFrame(const SymbolWindow& record) {
    if (!record.window) {
        return;
    }
    QVariantMap report = viewIdMap(record.viewId);
    report.insert(QStringLiteral("frame"), frameMap(QRectF(record.window->frameGeometry())));
    const QScreen* screen = record.window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const ScreenInfo info = screenInfo(*screen);
        report.insert(QStringLiteral("screen"), QVariantMap{{QStringLiteral("id"), info.id},
                                                            {QStringLiteral("name"), info.name}});
    }
    channel_.send(QStringLiteral("frameChanged"), report);
}

WindowsChannel::SymbolWindow* WindowsChannel::recordOf(const QObject* window) const {
    for (const auto& record : symbolWindows_) {
        if (record->window == window) {
            return record.get();
        }
    }
    return nullptr;
}

WindowsChannel::SymbolWindow* WindowsChannel::recordOf(std::int64_t viewId) const {
    for (const auto& record : symbolWindows_) {
        if (record->viewId == viewId) {
            return record.get();
        }
    }
    return nullptr;
}

std::vector<std::int64_t> WindowsChannel::symbolViewIds() const {
    std::vector<std::int64_t> ids;
    for (const auto& record : symbolWindows_) {
        ids.push_back(record->viewId);
    }
    return ids;
}

QWidget* WindowsChannel::symbolWindow(std::int64_t viewId) const {
    const SymbolWindow* record = recordOf(viewId);
    return record ? record->window.data() : nullptr;
}

bool WindowsChannel::eventFilter(QObject* watched, QEvent* event) {
    const bool isMain = watched == mainWindow_;
    SymbolWindow* record = isMain ? nullptr : recordOf(watched);
    if (!isMain && record == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Close:
            if (isMain) {
                // The main window stays reachable: in the tray when there is one, else minimised.
                event->ignore();
                if (trayVisible_()) {
                    mainWindow_->hide();
                } else {
                    mainWindow_->showMinimized();
                }
                return true;
            }
            closeWindow(*record, true, true);
            return false;
        case QEvent::WindowActivate:
            channel_.send(QStringLiteral("keyChanged"),
                          viewIdMap(isMain ? mainViewId_ : record->viewId));
            return false;
        case QEvent::Show:
            if (record != nullptr) {
                fitFrame(*record);
            }
            return false;
        case QEvent::Move:
        case QEvent::Resize:
            if (record != nullptr) {
                scheduleFrameReport(*record);
            }
            return false;
        default:
            return false;
    }
}

}  // namespace pm::host
