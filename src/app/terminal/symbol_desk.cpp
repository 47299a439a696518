// The symbol desk's contract, market stream and history.

#include "app/terminal/symbol_desk.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/floor_mapping.h"
#include "chart/chart_display_time.h"
#include "chart/study_indicator.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::terminal {

namespace {

const QString kSnapshot = QStringLiteral("snapshot");
const QString kHeartbeat = QStringLiteral("heartbeat");
const QString kDelisted = QStringLiteral("delisted");
constexpr std::int64_t kDayMs = 86'400'000;

void logFailure(const char* where, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("desk: ") + QString::fromUtf8(where) + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()));
    } catch (...) {
        core::logDebug(QStringLiteral("desk: ") + QString::fromUtf8(where) +
                       QStringLiteral(": unknown error"));
    }
}

}  // namespace

// Notifies when the desk or its feed does.
class SymbolDesk::Market final : public core::ChangeNotifier {
  public:
    Market(core::ChangeNotifier& desk, core::ChangeNotifier& feed) {
        desk_ = desk.addListener([this] { notifyListeners(); });
        feed_ = feed.addListener([this] { notifyListeners(); });
    }
    void stop() {
        desk_.reset();
        feed_.reset();
    }

  private:
    core::ListenerList<>::Handle desk_;
    core::ListenerList<>::Handle feed_;
};

SymbolDesk::SymbolDesk(Services services, QString symbol, QObject* parent)
    : core::ChangeNotifier(parent), services_(std::move(services)), chart_(services_.clock) {
    if (!services_.floorStream) {
        AccountFeed* feed = &services_.feed;
        services_.floorStream = [feed](const QString& s) { return feed->exchange().floor(s); };
    }
    wantedSymbol_ = std::move(symbol);

    chart_.setLegendStatus(chart::LegendStatus::open);
    chart_.setInterval(timeframe_);
    chart_.setDisplayTime(chart::ChartDisplayTime::utc());
    chart_.addIndicator(chart::StudyIndicator::volume());
    chart_.clearHistory();

    AccountFeed& feed = services_.feed;
    feedListeners_.push_back(feed.addListener([this] { onFeed(); }));
    connectionSubscription_ =
        feed.connection().listen([this](const bool& connected) { onConnection(connected); });
    link_ = std::make_unique<DeskChartLink>(*this, feed.prefs(), services_.chartStore);
    link_->attach();
    onFeed();
}

SymbolDesk::~SymbolDesk() {
    dispose();
}

void SymbolDesk::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    ++generation_;
    reconnectTimer_.cancel();
    staleTimer_.cancel();
    historyRetryTimer_.cancel();
    marketSubscription_.reset();
    connectionSubscription_.cancel();
    feedListeners_.clear();
    link_->detach();
    if (market_) {
        market_->stop();
    }
    chart_.dispose();
}

core::ChangeNotifier& SymbolDesk::market() {
    if (!market_) {
        market_ = std::make_unique<Market>(*this, services_.feed);
        if (disposed_) {
            market_->stop();
        }
    }
    return *market_;
}

// --- Contract ---------------------------------------------------------------------------------

QCoro::Task<void> SymbolDesk::selectSymbol(QString symbol) {
    if (disposed_) {
        co_return;
    }
    wantedSymbol_ = symbol;
    if (contract_ && contract_->symbol == symbol) {
        co_return;
    }
    if (const market::SymbolInfo* info = services_.feed.infoFor(symbol)) {
        activate(market::SymbolInfo(*info));
    }
}

void SymbolDesk::onFeed() {
    if (disposed_) {
        return;
    }
    const AccountFeed& feed = services_.feed;
    const AccountFeed::Contracts& contracts = feed.contracts();
    if (seenOnce_ && &contracts == seenContracts_ && feed.loadError() == seenFeedError_) {
        return;
    }
    seenOnce_ = true;
    seenContracts_ = &contracts;
    seenFeedError_ = feed.loadError();

    const market::SymbolInfo* wanted = wantedSymbol_ ? feed.infoFor(*wantedSymbol_) : nullptr;
    const market::SymbolInfo* first = contracts.empty() ? nullptr : &contracts.front();
    const market::SymbolInfo* candidate = nullptr;
    if (contract_) {
        if (wanted != nullptr && wanted->symbol != contract_->symbol) {
            activate(market::SymbolInfo(*wanted));
            return;
        }
        if (const market::SymbolInfo* listed = feed.infoFor(contract_->symbol)) {
            // The same contract, its name perhaps in another language now.
            if (listed->name != contract_->name) {
                contract_ = *listed;
                link_->renamed();
            } else {
                contract_ = *listed;
            }
            if (!marketSubscription_) {
                subscribe();  // delisting dropped the stream; the contract stayed
            }
            notify();
            return;
        }
        candidate = first;
    } else {
        candidate = wanted != nullptr ? wanted : first;
    }
    if (candidate != nullptr) {
        activate(market::SymbolInfo(*candidate));
    } else {
        notify();
    }
}

void SymbolDesk::activate(const market::SymbolInfo& info) {
    contract_ = info;
    wantedSymbol_ = info.symbol;
    activeSymbol.set(info.symbol);
    if (disposed_) {
        return;
    }

    last_ = 0.0;
    bid_.reset();
    ask_.reset();
    dayStats_.reset();
    book.set(nullptr);
    prints.set(std::make_shared<const std::vector<market::TradePrint>>());
    if (disposed_) {
        return;
    }

    tape_.clear();
    historyError_.reset();
    const TapeRequest request = tape_.select(timeframe_, chart_.clock());

    series_->clear();
    chart_.setBook(std::nullopt, std::nullopt);
    chart_.setSeries(series_);
    chart_.setTickSize(info.tickSize);
    link_->activated();

    subscribe();
    notify();
    startHistory(request);
}

QCoro::Task<void> SymbolDesk::setTimeframe(market::Timeframe timeframe) {
    if (disposed_ || timeframe == timeframe_ || !tapeMinutesOf(timeframe)) {
        co_return;
    }
    timeframe_ = timeframe;
    chart_.setInterval(timeframe);
    link_->intervalChanged();
    const TapeRequest request = tape_.select(timeframe, chart_.clock());
    rebuildSeries(tape_.bars());
    notify();
    co_await loadHistory(request, false);
}

// --- Status -----------------------------------------------------------------------------------

market::FeedStatus SymbolDesk::status() const {
    if (!contract_) {
        return services_.feed.loadError() ? market::FeedStatus::disconnected
                                          : market::FeedStatus::connecting;
    }
    if (historyLoading_ && streamStatus_ == market::FeedStatus::live) {
        return market::FeedStatus::connecting;
    }
    return streamStatus_;
}

std::optional<QString> SymbolDesk::loadError() const {
    if (streamError_) {
        return streamError_;
    }
    if (historyError_) {
        return historyError_;
    }
    if (!contract_) {
        return services_.feed.loadError();
    }
    return std::nullopt;
}

// --- Stream -----------------------------------------------------------------------------------

void SymbolDesk::subscribe() {
    reconnectTimer_.cancel();
    marketSubscription_.reset();
    if (!contract_ || disposed_) {
        return;
    }
    const int generation = ++generation_;
    streamStatus_ = market::FeedStatus::connecting;
    staleTimer_ = services_.clock.periodic(kStaleCheck, [this] { checkStale(); });

    core::StreamHandlers<api::MarketFrameWire> handlers{
        .onData = [this,
                   generation](const api::MarketFrameWire& frame) { onFrame(frame, generation); },
        .onError =
            [this, generation](std::exception_ptr error) {
                // The first error ends this subscription.
                if (generation == generation_ && marketSubscription_) {
                    marketSubscription_->cancel();
                }
                onDropped(generation, std::move(error));
            },
        .onDone = [this, generation] { onDropped(generation, nullptr); },
    };
    try {
        marketSubscription_ = services_.floorStream(contract_->symbol).listen(std::move(handlers));
    } catch (...) {
        marketSubscription_.reset();
        // Reported like a drop, after this call: subscribing notifies nobody.
        const std::exception_ptr error = std::current_exception();
        reconnectTimer_ =
            services_.clock.singleShot(std::chrono::milliseconds(0),
                                       [this, generation, error] { onDropped(generation, error); });
    }
}

void SymbolDesk::checkStale() {
    if (disposed_ || streamStatus_ != market::FeedStatus::live || !lastFrameMonotonic_) {
        return;
    }
    if (services_.clock.monotonic() - *lastFrameMonotonic_ >= kStaleAfter) {
        streamStatus_ = market::FeedStatus::stale;
        notify();
    }
}

void SymbolDesk::onDropped(int generation, std::exception_ptr error) {
    if (disposed_ || generation != generation_) {
        return;
    }
    streamStatus_ = market::FeedStatus::disconnected;
    if (feedSessionOver(error, services_.signIn)) {
        streamError_ = feedEndReason(error);
        notify();
        return;
    }
    streamError_ = feedLostReason(error);
    notify();
    if (disposed_ || generation != generation_) {
        return;
    }
    reconnectTimer_ = services_.clock.singleShot(resubscribeDelay_.next(services_.random),
                                                 [this] { subscribe(); });
}

void SymbolDesk::onConnection(bool connected) {
    if (connected || disposed_ || feedSignedOut(services_.signIn)) {
        return;
    }
    if (streamStatus_ == market::FeedStatus::live || streamStatus_ == market::FeedStatus::stale) {
        streamStatus_ = market::FeedStatus::disconnected;
        streamError_ = i18n::t().floor.connectionLost();
        notify();
    }
}

void SymbolDesk::onFrame(const api::MarketFrameWire& frame, int generation) {
    if (disposed_ || generation != generation_) {
        return;
    }
    lastFrameAt_ = services_.clock.nowMilliseconds();
    lastFrameMonotonic_ = services_.clock.monotonic();
    if (frame.kind == kDelisted) {
        onDelisted(frame.catalogEpoch);
        return;
    }
    services_.feed.catalogEpochSeen(frame.catalogEpoch);
    if (disposed_ || generation != generation_ || !contract_ || frame.symbol != contract_->symbol) {
        return;
    }
    try {
        applyTouch(frame);
        if (frame.kind != kHeartbeat) {
            if (frame.book) {
                book.set(std::make_shared<const market::OrderBook>(orderBookOf(*frame.book)));
            }
            if (frame.dayHigh && frame.dayLow && frame.dayVolume) {
                dayStats_ = DayStats{
                    .high = *frame.dayHigh, .low = *frame.dayLow, .volume = *frame.dayVolume};
            }
            if (frame.prints) {
                addPrints(frame.symbol, *frame.prints, frame.kind == kSnapshot);
            }
            if (disposed_ || generation != generation_) {
                return;  // a listener of the book or the prints moved the desk on
            }
        }
        ChartTape::Applied applied = tape_.apply(frame);
        if (applied.snapshot) {
            rebuildSeries(applied.bars);
            if (tape_.hasGap()) {
                startHistory(tape_.reload(chart_.clock()));
            }
        } else {
            for (const market::Bar& bar : applied.bars) {
                applyBar(bar);
            }
        }
    } catch (...) {
        // The stream goes on; the next snapshot rebuilds what this frame could not.
        logFailure("applying a market frame failed", std::current_exception());
    }
    if (disposed_ || generation != generation_) {
        return;
    }
    streamStatus_ = market::FeedStatus::live;
    streamError_.reset();
    if (liveGeneration_ != generation) {
        liveGeneration_ = generation;
        resubscribeDelay_.reset();
    }
    notify();
}

void SymbolDesk::onDelisted(std::int64_t epoch) {
    ++generation_;
    marketSubscription_.reset();
    staleTimer_.cancel();
    services_.feed.reloadCatalog(epoch);
}

void SymbolDesk::applyTouch(const api::MarketFrameWire& frame) {
    if (std::isfinite(frame.last)) {
        last_ = frame.last;
    }
    if (std::isfinite(frame.bid) && std::isfinite(frame.ask) && frame.bid > 0 &&
        frame.bid <= frame.ask) {
        bid_ = frame.bid;
        ask_ = frame.ask;
    }
    chart_.setBook(bid_, ask_);
}

void SymbolDesk::addPrints(const QString& symbol, const std::vector<api::PrintWire>& wire,
                           bool snapshot) {
    if (wire.empty() && !snapshot) {
        return;
    }
    const auto& old = *prints.value();
    const std::size_t kept = snapshot ? 0 : old.size();
    auto out = std::make_shared<std::vector<market::TradePrint>>();
    out->reserve(std::min<std::size_t>(kMaxPrints, wire.size() + kept));
    for (auto it = wire.rbegin(); it != wire.rend() && out->size() < kMaxPrints; ++it) {
        out->push_back(market::TradePrint{
            .symbol = symbol,
            .timeMs = it->timeMs,
            .price = it->price,
            .size = static_cast<double>(it->qty),
            .aggressor = it->buy ? market::Aggressor::buy : market::Aggressor::sell,
        });
    }
    for (std::size_t i = 0; i < kept && out->size() < kMaxPrints; ++i) {
        out->push_back(old[i]);
    }
    prints.set(std::move(out));
}

void SymbolDesk::applyBar(const market::Bar& bar) {
    const int length = series_->length();
    const market::BarValues values{.open = bar.open,
                                   .high = bar.high,
                                   .low = bar.low,
                                   .close = bar.close,
                                   .volume = bar.volume};
    if (length > 0 && series_->timeMs(length - 1) >= bar.timeMs) {
        if (series_->timeMs(length - 1) == bar.timeMs) {
            series_->replaceBar(length - 1, bar.timeMs, values);
            chart_.foldLastMark(bar.close);
        }
        return;  // an earlier bucket than the newest one
    }
    chart_.appendBar(bar.timeMs, bar.open, bar.high, bar.low, bar.close, bar.volume);
}

void SymbolDesk::rebuildSeries(const std::vector<market::Bar>& bars) {
    series_->clear();
    for (const market::Bar& bar : bars) {
        series_->append(bar.timeMs, {.open = bar.open,
                                     .high = bar.high,
                                     .low = bar.low,
                                     .close = bar.close,
                                     .volume = bar.volume});
    }
    chart_.setSeries(series_);
}

// --- History ----------------------------------------------------------------------------------

void SymbolDesk::startHistory(TapeRequest request, bool retry) {
    core::detach(loadHistory(request, retry), QStringLiteral("desk: history load failed: "));
}

QCoro::Task<void> SymbolDesk::loadHistory(TapeRequest request, bool retry) {
    if (!contract_ || disposed_) {
        co_return;
    }
    historyRetryTimer_.cancel();
    if (!retry) {
        historyDelay_.reset();  // a new request starts the back-off over
    }
    historyLoading_ = true;
    notify();
    if (disposed_ || !contract_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    std::exception_ptr failure;
    try {
        api::ExchangeHistoryRequest call{.symbol = contract_->symbol,
                                         .intervalMinutes = request.minutes,
                                         .beforeMs = request.beforeMs,
                                         .limit = kHistoryLimit};
        const std::vector<api::MinuteBarWire> wire =
            co_await services_.feed.exchange().history(std::move(call));
        if (!guard || disposed_) {
            co_return;
        }
        std::vector<market::Bar> bars;
        bars.reserve(wire.size());
        for (const auto& bar : wire) {
            bars.push_back(barOf(bar));
        }
        std::optional<std::vector<market::Bar>> merged = tape_.receive(request, std::move(bars));
        if (!merged) {
            co_return;  // a newer request or contract came in between; it keeps the flag
        }
        historyLoading_ = false;
        historyError_.reset();
        historyDelay_.reset();
        rebuildSeries(*merged);
        notify();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || disposed_ || tape_.generation() != request.generation) {
        co_return;
    }
    historyLoading_ = false;
    historyError_ = i18n::t().floor.historyFailed({.reason = brokerReasonOf(failure)});
    notify();
    if (disposed_ || tape_.generation() != request.generation) {
        co_return;
    }
    const std::int64_t generation = request.generation;
    historyRetryTimer_ =
        services_.clock.singleShot(historyDelay_.next(services_.random), [this, generation] {
            if (!disposed_ && tape_.generation() == generation) {
                startHistory(tape_.reload(chart_.clock()), true);
            }
        });
}

QCoro::Task<std::vector<double>> SymbolDesk::dayPath() {
    if (!contract_ || disposed_) {
        co_return std::vector<double>{};
    }
    api::ExchangeHistoryRequest call{.symbol = contract_->symbol,
                                     .intervalMinutes = kDayPathMinutes,
                                     .beforeMs = std::nullopt,
                                     .limit = kDayPathLimit};
    const core::LifeGuard guard = life_.guard();
    const std::vector<api::MinuteBarWire> wire =
        co_await services_.feed.exchange().history(std::move(call));
    if (!guard) {
        co_return std::vector<double>{};  // nobody reads the path of a desk that went
    }
    const std::int64_t now = services_.clock.nowMilliseconds();
    const std::int64_t dayStart = now - ((now % kDayMs) + kDayMs) % kDayMs;
    std::vector<double> closes;
    for (const auto& bar : wire) {
        if (bar.timeMs >= dayStart) {
            closes.push_back(bar.close);
        }
    }
    co_return closes;
}

}  // namespace pm::app::terminal
