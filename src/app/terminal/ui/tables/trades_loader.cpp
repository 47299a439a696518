#include "app/terminal/ui/tables/trades_loader.h"

#include <exception>

#include "core/detach.h"
#include "core/failures.h"

namespace pm::app::terminal {

TradesLoader::TradesLoader(Options options, QObject* parent)
    : core::ChangeNotifier(parent),
      load_(std::move(options.load)),
      clock_(options.clock),
      minGap_(options.minGap) {
    loadNow();
    versionListener_ = options.version.addListener([this] { requestLoad(); });
}

TradesLoader::~TradesLoader() = default;

void TradesLoader::requestLoad() {
    if (timer_.isActive()) {
        return;  // the pending load covers this request
    }
    if (loading_) {
        pending_ = true;
        return;
    }
    std::chrono::milliseconds delay{0};
    if (lastLoad_) {
        delay = minGap_ - (clock_.monotonic() - *lastLoad_);
    }
    if (delay.count() < 0) {
        delay = std::chrono::milliseconds{0};
    }
    timer_ = clock_.singleShot(delay, [this] {
        timer_ = core::Timer();
        loadNow();
    });
}

void TradesLoader::loadNow() {
    if (loading_) {
        pending_ = true;
        return;
    }
    core::detach(load(), QStringLiteral("trades: loading failed: "));
}

QCoro::Task<void> TradesLoader::load() {
    const core::LifeGuard guard = life_.guard();
    loading_ = true;
    lastLoad_ = clock_.monotonic();
    ++loadsStarted_;
    std::optional<Trades> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await load_();
    } catch (...) {
        failure = core::errorMessage<broker::BrokerException>(std::current_exception());
    }
    if (!guard) {
        co_return;  // the table went: the result is dropped
    }
    loading_ = false;
    if (loaded) {
        trades_ = std::make_shared<const Trades>(std::move(*loaded));
        error_.reset();
    } else {
        error_ = failure;
    }
    notifyListeners();
    if (pending_ && guard) {
        pending_ = false;
        requestLoad();
    }
}

}  // namespace pm::app::terminal
