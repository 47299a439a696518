/*
 * Builds the objects behind the trading floor, publishes them as the current FloorServices and
 * takes them down again. FloorHostState's constructor runs start, which creates the feed, the desk
 * on top of it, the chat and the window; dispose withdraws them and may be called more than once.
 * In between, order errors, alerts, ticket requests and notification taps arrive through callbacks
 * that do nothing once disposed_ is set. A tapped notification opens through the phone shell when
 * one is registered, otherwise through DesktopPushOpener, which turns it into page addresses or a
 * symbol selection.
 */
#include "app/shell/floor_host.h"

#include <QUrl>
#include <QUrlQuery>

#include "app/auth/client_wiring.h"
#include "app/chat/chat_controller.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/push/push.h"
#include "app/settings/trader_prefs.h"
#include "app/shell/router.h"
#include "app/sound/voice.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/chart_controls/indicator_layout.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "broker/broker_records.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::shell {

namespace {

QString floorAddressWith(const QString& symbol) {
    QUrl address(kFloorPath);
    QUrlQuery query;
    // Going through QUrlQuery rather than joining strings keeps a symbol with a reserved character
    // such as "&" from splitting the query.
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    address.setQuery(query);
    return address.toString();
}

}  // namespace

// Hands out pointers to the process-wide sign-out state and session, so the feed and the desk made
// in fromProcess follow the same sign-in.
terminal::SignInState processSignIn() {
    return {.signingOut = &auth::signingOut(), .session = &auth::clientWiring().session()};
}

// start calls makeFeed, makeDesk and makeChat without checking them, so they must be set;
// makeIndicatorLayout, navigate, say and push may be left empty.
FloorHostState::Services FloorHostState::Services::fromProcess() {
    return {
        .makeFeed =
            [] {
                // The feed reads the trader preferences through this view of them for the
                // life of the process.
                static terminal::TraderPrefsSections prefs(TraderPrefs::instance());
                return std::make_unique<terminal::AccountFeed>(terminal::AccountFeed::servicesOf(
                    auth::client(), prefs, terminal::ContractCatalog::instance(), processSignIn(),
                    core::Clock::system(), core::RandomSource::secure()));
            },
        .makeDesk =
            [](terminal::AccountFeed& feed, QString symbol) {
                return std::make_unique<terminal::SymbolDesk>(
                    terminal::SymbolDesk::Services{.feed = feed,
                                                   .floorStream = {},
                                                   .signIn = processSignIn(),
                                                   .clock = core::Clock::system(),
                                                   .random = core::RandomSource::secure(),
                                                   .chartStore = nullptr},
                    std::move(symbol));
            },
        .makeChat = [] { return std::make_unique<chat::ChatController>(); },
        .makeIndicatorLayout =
            [](chart::ChartController& chart) {
                return std::make_unique<terminal::chart_controls::IndicatorLayout>(chart);
            },
        .navigate = [](const QString& address) { Router::instance().go(address); },
        .push = &push::Push::instance(),
        .say = [](VoiceLine line) { sound::Voice::instance().say(line); },
        .strategy = push::StrategyLink::app(),
    };
}

FloorHostState::FloorHostState(Services services, std::optional<QString> symbol, Surface surface,
                               QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      surface_(std::move(surface)),
      symbol_(std::move(symbol)) {
    // Runs last, when services_ and surface_ are in place, because start can already call the
    // surface: without an afterFrame hook, a tap that is waiting is opened before the constructor
    // returns.
    start();
}

FloorHostState::~FloorHostState() {
    dispose();
}

void FloorHostState::start() {
    feed_ = services_.makeFeed();
    // The desk keeps working on this feed, so the feed is made first here and disposed after the
    // desk. Without a symbol in the address the desk opens on the default one.
    desk_ = services_.makeDesk(*feed_, symbol_.value_or(kDefaultSymbol));
    if (services_.makeIndicatorLayout) {
        indicatorLayout_ = services_.makeIndicatorLayout(desk_->chart());
    }
    feed_->orders().onError = [this](const QString& message) { toastError(message); };
    alertSubscription_ =
        feed_->alerts().listen([this](const terminal::FloorAlert& alert) { onAlert(alert); });

    chat_ = services_.makeChat();
    chat_->start();
    window_ = std::make_unique<terminal::DeskWindow>(*desk_);
    // The published record holds plain pointers to objects this host owns. It is therefore set
    // only when all three exist, and dispose takes it back before disposing of them.
    published_ = std::make_shared<const terminal::FloorServices>(
        terminal::FloorServices{.feed = feed_.get(), .chat = chat_.get(), .window = window_.get()});
    terminal::FloorServices::current().set(published_);

    if (terminal::trading::TicketAsks* asks = window_->asks()) {
        ticketListener_ = asks->addListener([this] { showTicket(); });
    }
    if (services_.push != nullptr) {
        tapListener_ = services_.push->pendingTap().addListener([this] { onPushTap(); });
        // A notification tapped before the host existed (or one that started the program).
        onPushTap();
    }
}

void FloorHostState::dispose() {
    if (disposed_) {
        return;
    }
    // Set before the signal, so a slot that calls back into selectSymbol or setSymbol changes
    // nothing, while the feed, desk and window it may still look at are not yet disposed.
    disposed_ = true;
    emit disposing();
    const auto& published = terminal::FloorServices::current().value();
    // Another host may have published its own services in the meantime; comparing the window makes
    // sure that only this host's entry is withdrawn.
    if (published && published->window == window_.get()) {
        terminal::FloorServices::current().set(nullptr);
    }
    // The listeners and the alert subscription capture this, so they are dropped along with the
    // teardown. The window goes before the desk it was built on, and the desk before its feed.
    tapListener_ = {};
    ticketListener_ = {};
    window_->dispose();
    alertSubscription_.cancel();
    if (indicatorLayout_) {
        indicatorLayout_->dispose();
    }
    desk_->dispose();
    feed_->orders().onError = nullptr;
    feed_->dispose();
    chat_->dispose();
    phoneShell_ = nullptr;
}

void FloorHostState::navigate(const QString& address) const {
    if (services_.navigate) {
        services_.navigate(address);
    }
}

void FloorHostState::selectSymbol(const QString& symbol) {
    if (disposed_) {
        return;
    }
    // The desk starts switching at once and does not wait for the address change. symbol_ is left
    // as it was: it records the symbol last given from outside, through the constructor or
    // setSymbol.
    core::detach(desk_->selectSymbol(symbol), QStringLiteral("floor: selecting a symbol: "));
    navigate(floorAddressWith(symbol));
}

void FloorHostState::setSymbol(const std::optional<QString>& symbol) {
    // An address without a symbol keeps the one on show, and a repeated one is ignored. Unlike
    // selectSymbol this does not navigate, so following the address never causes another address
    // change.
    if (disposed_ || !symbol || symbol == symbol_) {
        return;
    }
    symbol_ = symbol;
    core::detach(desk_->selectSymbol(*symbol), QStringLiteral("floor: selecting a symbol: "));
}

void FloorHostState::clearPhoneShell(const push::PhoneShellActions* shell) {
    // Clears only its own registration: when a new shell has registered before the old one says
    // goodbye, the new one stays.
    if (phoneShell_ == shell) {
        phoneShell_ = nullptr;
    }
}

void FloorHostState::toastError(const QString& message) {
    if (disposed_ || !surface_.toast) {
        return;
    }
    surface_.toast(message, terminal::ToastKind::error);
}

void FloorHostState::onAlert(const terminal::FloorAlert& alert) {
    if (disposed_) {
        return;
    }
    // The toast needs a text, but the voice line and the question about push do not depend on it,
    // so an alert without text is still spoken.
    if (alert.text && surface_.toast) {
        surface_.toast(*alert.text, alert.kind);
    }
    if (services_.say) {
        services_.say(alert.line);
    }
    if (surface_.askForPush) {
        surface_.askForPush(alert);
    }
}

void FloorHostState::showTicket() {
    if (disposed_) {
        return;
    }
    if (phoneShell_ != nullptr) {
        // The narrow window has no docked ticket: the side asked for opens as a sheet.
        const terminal::trading::TicketAsks* asks = window_->asks();
        const std::optional<broker::OrderSide> side =
            asks != nullptr ? asks->pending() : std::nullopt;
        if (side) {
            core::detach(phoneShell_->openTicket(*side),
                         QStringLiteral("floor: the ticket sheet failed: "));
        }
        return;
    }
    // Selecting the symbol that is already active looks idle, but it also navigates to the floor
    // address carrying that symbol, which brings the trader back from another page.
    if (const auto& active = desk_->activeSymbol.value()) {
        selectSymbol(*active);
    } else {
        navigate(kFloorPath);
    }
}

void FloorHostState::onPushTap() {
    // start calls this without knowing whether a tap is waiting, so having none is a normal case.
    if (disposed_ || services_.push == nullptr || !services_.push->pendingTap().value()) {
        return;
    }
    // Further taps before the scheduled opening add no second one; the target is read only when
    // that opening runs.
    if (tapScheduled_) {
        return;
    }
    tapScheduled_ = true;
    // After the next frame, so the shell (and the phone shell's registration) exist first.
    auto open = [this] {
        // Reset before opening, so a tap that arrives while the target is being opened can
        // schedule its own turn.
        tapScheduled_ = false;
        openPendingTap();
    };
    if (surface_.afterFrame) {
        surface_.afterFrame(std::move(open));
    } else {
        open();
    }
}

void FloorHostState::openPendingTap() {
    if (disposed_ || services_.push == nullptr) {
        return;
    }
    const QString activationToken = services_.push->takeActivationToken();
    // Taking the tap removes it from the push service, so a target is opened once; if nothing is
    // left to take, the window is not raised.
    const std::optional<push::PushTarget> target = services_.push->takeTap();
    if (!target) {
        return;
    }
    // The trader clicked a notification, maybe while the window was in the tray: it comes up
    // first, so that the target opens in front of them.
    if (surface_.bringForward) {
        surface_.bringForward(activationToken);
    }
    try {
        // Chosen now and not when the tap came in, because the phone shell may have registered
        // during the frame in between.
        if (phoneShell_ != nullptr) {
            push::PhonePushOpener opener(*phoneShell_);
            push::openPushTarget(*target, opener, services_.strategy);
        } else {
            DesktopPushOpener opener(*this);
            push::openPushTarget(*target, opener, services_.strategy);
        }
    } catch (const std::exception& e) {
        // A target that cannot be opened costs only a log line; the exception must not escape into
        // the frame callback or the listener that led here.
        core::logDebug(QStringLiteral("floor: opening a notification failed: ") +
                       QString::fromUtf8(e.what()));
    }
}

void DesktopPushOpener::openFloor() {
    host_.navigate(kFloorPath);
}

void DesktopPushOpener::openStrategy() {
    host_.navigate(QStringLiteral("/bot"));
}

void DesktopPushOpener::openChat() {
    // The chat is a panel of the floor page.
    host_.navigate(kFloorPath);
}

void DesktopPushOpener::openRanks() {
    host_.navigate(QStringLiteral("/leaderboard"));
}

void DesktopPushOpener::openChart(const QString& symbol) {
    // Selecting through the host moves both the desk and the address to the symbol; navigating
    // alone would leave the desk's switch to whoever handles the address.
    host_.selectSymbol(symbol);
}

}  // namespace pm::app::shell
