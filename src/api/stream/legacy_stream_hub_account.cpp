// The account stream: the account book ("account") with the market book's quotes in price
// units, as AccountFrameWire frames.

#include <QString>

#include <memory>

#include "api/stream/legacy_stream_hub_internal.h"

namespace pm::api::hub_detail {

// Joins two shared books into one frame. The tick sizes must be loaded as a whole, but not one for
// each quote, so a contract missing from the catalog cannot hold up the snapshot.
class AccountStream final : public LiveStream {
  public:
    using LiveStream::LiveStream;

    Output<AccountFrameWire> output;

    // Both books may be ready already through other streams, so the closing onChange() lets the
    // snapshot go out without waiting for new data; it also asks for the tick sizes.
    void start() override {
        hub_->addLive(shared_from_this());
        market_ = hub_->holdMarket();
        account_ = hub_->holdAccount();
        startTimers();
        onChange();
    }

    // ready() here only reads `ticksLoaded_` and starts no load, unlike the floor stream's, so the
    // load is asked for at this point; reloadTicks() holds back repeated calls.
    void onChange() override {
        if (!hub_->ticksLoaded_) {
            hub_->reloadTicks();
        }
        LiveStream::onChange();
    }

    bool uses(const Book* book) const override {
        return book == market_.get() || book == account_.get();
    }

    bool ready() override {
        return market_->isReady() && account_->isReady() && hub_->ticksLoaded_;
    }

  protected:
    // release() gets copies, so both members keep pointing at their books for later readers such
    // as uses().
    void releaseBooks() override {
        auto market = market_;
        auto account = account_;
        release(market);
        release(account);
    }

    void sendSnapshot() override { output.add(frame(QStringLiteral("snapshot"))); }
    void sendUpdate() override { output.add(frame(QStringLiteral("update"))); }

    // Carries the time and the epoch only; account and quotes stay at their defaults.
    void sendBeat() override {
        AccountFrameWire frame;
        frame.kind = QStringLiteral("heartbeat");
        frame.timeMs = hub_->nowMs();
        frame.catalogEpoch = hub_->catalogEpoch();
        output.add(std::move(frame));
    }

    void closeOutput(std::exception_ptr error) override { output.close(std::move(error)); }
    void releaseOutput() override { output.release(); }

  private:
    AccountFrameWire frame(const QString& kind) {
        AccountFrameWire frame;
        frame.kind = kind;
        frame.timeMs = hub_->nowMs();
        frame.account = account_->state;
        frame.quotes = quotes();
        frame.catalogEpoch = hub_->catalogEpoch();
        return frame;
    }

    decltype(AccountFrameWire::quotes) quotes() {
        decltype(AccountFrameWire::quotes) out;
        if (!market_) {
            return out;
        }
        out.reserve(static_cast<decltype(out.size())>(market_->quotes.size()));
        for (auto& [symbol, held] : market_->quotes) {
            const auto tickSize = hub_->rememberedTick(symbol, held.tickStamp, held.tickSize);
            // Left out of this frame; the quote appears once a load brings its tick size.
            if (!tickSize) {
                continue;
            }
            // The priced quote is kept in the shared market book and made again when the tick size
            // differs: 401 ticks are 100.25 at 0.25 but 200.5 at 0.5.
            if (!held.priced || held.pricedTick != *tickSize) {
                const PbQuote& quote = held.quote;
                held.priced = QuoteWire{.symbol = symbol,
                                        .last = priceOfTicks(quote.last, *tickSize),
                                        .bid = priceOfTicks(quote.bid, *tickSize),
                                        .ask = priceOfTicks(quote.ask, *tickSize),
                                        .dayOpen = priceOfTicks(quote.dayOpen, *tickSize)};
                held.pricedTick = *tickSize;
            }
            out.push_back(*held.priced);
        }
        return out;
    }

    std::shared_ptr<MarketBook> market_;
    std::shared_ptr<AccountBook> account_;
};

}  // namespace pm::api::hub_detail

namespace pm::api {

core::Stream<AccountFrameWire> LegacyStreamHub::exchangeAccount() {
    return hub_detail::makeStream<AccountFrameWire, hub_detail::AccountStream>(this, alive_);
}

}  // namespace pm::api
