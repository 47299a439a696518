/*
 * Turns the app's status calls into a tray icon, its menu, a tooltip and a launcher count, and
 * sends menu choices back over the same channel. An update becomes a StatusMenu that is applied at
 * once, or held in pending_ while the menu is open. Applying compares it with shown_ to choose
 * between refilling the present actions and building a new menu, so actions_ and shown_.entries
 * must match index for index. Without a tray the menu and its commands work the same, and only the
 * icon's calls are skipped.
 */
#include "host/status_item_controller.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>

#include "app/shell/program_quit.h"
#include "platform/font_registrar.h"

namespace pm::host {
namespace {

constexpr char16_t kChartLineGlyph = 0xE2A5;
const QColor kUp(0x34, 0xC7, 0x59);
const QColor kDown(0xFF, 0x3B, 0x30);

// A missing or unknown trend falls through to the text colour, read from the palette at each call
// so that it follows the desktop's theme.
QColor trendColor(const std::optional<QString>& trend) {
    if (trend == QLatin1String("up")) {
        return kUp;
    }
    if (trend == QLatin1String("down")) {
        return kDown;
    }
    return QApplication::palette().color(QPalette::Text);
}

QPixmap chartLinePixmap(int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = platform::iconFont(QStringLiteral("Lucide"), size);
    // Qt substitutes another font for a missing one, which need not have this glyph, so the family
    // is looked up before drawing.
    if (QFontDatabase::families().contains(font.family())) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(kChartLineGlyph)));
        return pixmap;
    }
    // The same figure by hand: axes and a rising line on a 24-unit grid.
    painter.scale(size / 24.0, size / 24.0);
    // The pen's width is in grid units and scales with the figure: 2 units are 4 pixels at size
    // 48.
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({{3, 3}, {3, 21}, {21, 21}}));
    painter.drawPolyline(QPolygonF({{7, 16}, {10, 13}, {14, 17}, {19, 12}}));
    return pixmap;
}

}  // namespace

QIcon StatusItemController::productIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        icon.addPixmap(chartLinePixmap(size, QApplication::palette().color(QPalette::WindowText)));
    }
    return icon;
}

QIcon StatusItemController::trendIcon(const std::optional<QString>& trend) {
    // Hundreds of rows share three colours: one icon each.
    static std::map<QRgb, QIcon> cache;
    // The key is the resolved colour, not the trend, so a new text colour after a palette change
    // gets its own dot instead of the old one.
    const QColor colour = trendColor(trend);
    if (const auto found = cache.find(colour.rgba()); found != cache.end()) {
        return found->second;
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(4, 4, 8, 8));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return cache.emplace(colour.rgba(), QIcon(pixmap)).first->second;
}

StatusItemController::StatusItemController(Options options)
    : channel_(options.messenger, kStatusChannel, platform::Messenger::Side::Host),
      showMain_(std::move(options.showMain)),
      badge_(options.badge) {
    channel_.setHandler(this, [this](const platform::MethodCall& call) { return handle(call); });
    if (options.withTray) {
        // Made here but not shown: the first applied menu shows it, so the icon never appears
        // without one.
        tray_ = new QSystemTrayIcon(productIcon(), this);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click opens the main window; the other activation reasons are
                    // ignored here.
                    if (reason == QSystemTrayIcon::Trigger) {
                        run(StatusCommand::OpenMain);
                    }
                });
    }
}

StatusItemController::~StatusItemController() {
    // The handler captures this object, so it must be gone before the members are.
    channel_.setHandler(nullptr, nullptr);
}

platform::MethodReply StatusItemController::handle(const platform::MethodCall& call) {
    if (call.method == QLatin1String("update")) {
        update(call.argumentMap());
        return platform::MethodReply::success();
    }
    if (call.method == QLatin1String("badge")) {
        // A negative count is held at zero, so the launcher and the tooltip get the same number.
        badgeCount_ = std::max<std::int64_t>(0, badgeCountArgument(call.argumentMap()));
        if (badge_ != nullptr) {
            badge_->setCount(badgeCount_);
        }
        refreshToolTip();
        return platform::MethodReply::success();
    }
    return platform::MethodReply::notImplemented();
}

void StatusItemController::update(const QVariantMap& update) {
    // Set even when the menu is held back below, since PaneoHost::showInitialStatus reads it to
    // avoid replacing the app's status with the signed-out menu.
    hasUpdate_ = true;
    const StatusMenu menu = buildStatusMenu(update);
    if (menu_ && menu_->isVisible()) {
        // A later update replaces a waiting one, so only the newest is applied when the menu
        // closes.
        pending_ = menu;  // never change a menu under the trader's pointer
        return;
    }
    apply(menu);
}

void StatusItemController::apply(const StatusMenu& menu) {
    // Refilling keeps the QMenu and its connections. Each connection holds the command it was
    // built with, so entries of the same shape must have the same command.
    if (menu_ && menu.sameShape(shown_)) {
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            if (!(menu.entries[i] == shown_.entries[i])) {
                fill(*actions_[i], menu.entries[i]);
            }
        }
    } else {
        rebuildMenu(menu);
    }
    // Replaced only after the loop, which needs the old entries to find what changed.
    shown_ = menu;
    refreshToolTip();
    if (tray_ != nullptr && !tray_->isVisible()) {
        tray_->show();
    }
}

void StatusItemController::rebuildMenu(const StatusMenu& menu) {
    auto fresh = std::make_unique<QMenu>();
    fresh->setToolTipsVisible(false);
    actions_.clear();
    for (const StatusEntry& entry : menu.entries) {
        QAction* action = nullptr;
        if (entry.kind == StatusEntry::Kind::Separator) {
            action = fresh->addSeparator();
        } else {
            action = fresh->addAction(QString());
            fill(*action, entry);
            const StatusCommand command = entry.command;
            // The command is fixed here but the symbol is read from the action when it is chosen.
            // A row refilled with another symbol therefore sends the new one.
            connect(action, &QAction::triggered, this,
                    [this, action, command] { run(command, action->data().toString()); });
        }
        actions_.push_back(action);
    }
    connect(fresh.get(), &QMenu::aboutToHide, this, [this] {
        // Applied once the menu has closed, after the chosen action ran.
        QTimer::singleShot(0, this, [this] {
            if (pending_) {
                // Taken out before it is applied, so pending_ is empty again for the next time the
                // menu is open.
                const StatusMenu menu = std::move(*pending_);
                pending_.reset();
                apply(menu);
            }
        });
    });
    if (tray_ != nullptr) {
        // The tray does not own its menu, so it is given the new one before the old one goes.
        tray_->setContextMenu(fresh.get());
    }
    if (menu_) {
        // Deleted from the event loop, so that calls still running in the old menu can finish.
        menu_.release()->deleteLater();
    }
    menu_ = std::move(fresh);
}

// Serves new and reused actions alike, so it sets every property each time, clearing the icon
// where there is no trend to show.
void StatusItemController::fill(QAction& action, const StatusEntry& entry) {
    action.setText(actionText(entry));
    action.setEnabled(entry.kind != StatusEntry::Kind::Header);
    // Entries other than rows carry a null string, which run() takes as no symbol.
    action.setData(entry.kind == StatusEntry::Kind::Row ? entry.text : QString());
    // The equity line is a row too, but it opens the main window and gets no dot.
    if (entry.kind == StatusEntry::Kind::Row && entry.command == StatusCommand::OpenSymbol) {
        action.setIcon(trendIcon(entry.trend));
    } else {
        action.setIcon(QIcon());
    }
}

void StatusItemController::run(StatusCommand command, const QString& symbol) {
    switch (command) {
        case StatusCommand::OpenMain:
            if (showMain_) {
                // The window comes up first, without waiting for the app to answer the message.
                showMain_();
            }
            channel_.send(QStringLiteral("openMain"), QVariantMap{});
            break;
        case StatusCommand::OpenSymbol:
            if (!symbol.isNull()) {
                channel_.send(QStringLiteral("openSymbol"),
                              QVariantMap{{QStringLiteral("symbol"), symbol}});
            }
            break;
        case StatusCommand::NewSymbolWindow:
            channel_.send(QStringLiteral("newSymbolWindow"), QVariantMap{});
            break;
        case StatusCommand::Quit:
            app::quitProgram();
            break;
        case StatusCommand::None:
            break;
    }
}

QString StatusItemController::toolTip() const {
    return statusTooltip(shown_.title, badgeCount_);
}

bool StatusItemController::trayVisible() const {
    // The desktop's tray can go away while the program runs, so it is asked each time. The
    // start-up relies on this to choose between a hidden and a minimised window.
    return tray_ != nullptr && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemController::refreshToolTip() {
    if (tray_ != nullptr) {
        tray_->setToolTip(toolTip());
    }
}

}  // namespace pm::host
