#pragma once

// What the terminal's benchmarks share: an offscreen application, quiet preferences and a
// notifier nobody listens to.

#include <QApplication>

#include <qcoro/qcorotask.h>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "core/observable.h"
#include "floor_frames.h"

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

// Answers every call at once: the sparklines it holds, empty replies otherwise.
class InstantCaller final : public api::EndpointCaller {
  public:
    QCoro::Task<QByteArray> call(QString, QString method, QByteArray, bool, bool,
                                 api::CallOptions) override {
        co_return method == u"sparklines" ? sparklines : QByteArray();
    }
    QByteArray sparklines;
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
