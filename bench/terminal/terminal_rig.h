#pragma once

// What the terminal's benchmarks share: an offscreen application, quiet preferences, a
// notifier nobody listens to and an account feed fed by hand.

#include <QApplication>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/stream.h"
#include "floor_frames.h"
#include "platform/preferences_store.h"

namespace pm::bench {

class QuietNotifier : public core::ChangeNotifier {};

// Trader preferences that never load: the feed keeps its defaults.
class NoPrefs final : public app::terminal::FeedPreferences {
  public:
    bool loaded() const override { return false; }
    core::Json map(const QString&) const override { return core::Json::object(); }
    std::optional<core::Json> section(const QString&) const override { return std::nullopt; }
    void put(const QString&, core::Json) override {}
    core::ChangeNotifier& notifier() override { return notifier_; }

  private:
    QuietNotifier notifier_;
};

// Answers every call at once: the reply it holds for the method, an empty one otherwise.
class InstantCaller final : public api::EndpointCaller {
  public:
    explicit InstantCaller(std::map<QString, QByteArray> replies = {})
        : replies(std::move(replies)) {}
    QCoro::Task<QByteArray> call(QString, QString method, QByteArray, bool, bool,
                                 api::CallOptions) override {
        const auto found = replies.find(method);
        co_return found == replies.end() ? QByteArray() : found->second;
    }
    std::map<QString, QByteArray> replies;
};

// A catalog of every contract the busy account frames quote.
inline QCoro::Task<api::CatalogWire> catalogOfFrames(QString) {
    api::CatalogWire catalog;
    for (const auto& quote : accountFrames().next.quotes) {
        api::ContractWire contract;
        contract.symbol = quote.symbol;
        contract.name = quote.symbol;
        contract.tickSize = kTick;
        catalog.contracts.push_back(contract);
    }
    co_return catalog;
}

// An account feed on a fake clock over an instant caller and a catalog fetch; its account and
// market frames are added by hand, synchronously.
struct FeedRig {
    struct Options {
        std::int64_t nowMs = 0;
        app::terminal::ContractCatalog::Fetch fetch = catalogOfFrames;
        std::map<QString, QByteArray> replies = {};  // the caller's, before the feed asks
    };

    explicit FeedRig(Options options)
        : caller(std::move(options.replies)),
          clock(options.nowMs),
          catalog({.fetch = std::move(options.fetch),
                   .languageTag = [] { return QStringLiteral("en"); },
                   .language = &language,
                   .preferences = store,
                   .clock = clock,
                   .random = *random}),
          feed({.caller = caller,
                .accountStream = [this] { return account.stream(); },
                .connection = connection.stream(),
                .prefs = prefs,
                .catalog = catalog,
                .signIn = {},
                .clock = clock,
                .random = *random,
                .makeIdempotencyKey = {}}) {}

    InstantCaller caller;
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0u});
    NoPrefs prefs;
    QuietNotifier language;
    platform::InMemoryPreferencesStore store;
    app::terminal::ContractCatalog catalog;
    core::StreamController<bool> connection{{.broadcast = true}};
    core::StreamController<api::AccountFrameWire> account{{.sync = true}};
    core::StreamController<api::MarketFrameWire> market{{.sync = true}};
    app::terminal::AccountFeed feed;
};

// One QApplication for the views, on the offscreen platform unless one is chosen.
inline void ensureApplication() {
    if (QApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "bench_terminal";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
}

}  // namespace pm::bench
