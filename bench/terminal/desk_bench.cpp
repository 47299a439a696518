// The symbol desk's market path over busy frames. Targets: BM_DeskFrames within 2x of
// BM_DeskFramesDecode (a snapshot, then updates with 20 prints and a touched minute), and
// BM_DeskHistory (decode, tape merge and series rebuild of 2200 bars) within 2x of
// BM_DeskHistoryDecode. The docked ticket's live refresh, its opening and a language change into
// it are at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>

#include <chrono>

#include "../support/languages.h"
#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "floor_frames.h"
#include "terminal_rig.h"

using namespace pm;
using namespace pm::app::terminal;

namespace {

constexpr int kUpdates = 20;
constexpr int kHistoryBars = 2200;
constexpr std::int64_t kMinute = 60'000;

QCoro::Task<api::CatalogWire> oneContract(QString) {
    api::CatalogWire catalog;
    api::ContractWire contract;
    contract.symbol = QStringLiteral("CLD");
    contract.tickSize = bench::kTick;
    catalog.contracts.push_back(contract);
    co_return catalog;
}

struct DeskFrames {
    api::MarketFrameWire snapshot;
    api::MarketFrameWire update;
    QByteArray snapshotBytes;
    QByteArray updateBytes;
};

// The generator's frames with 20 prints on the update, in both forms.
const DeskFrames& deskFrames() {
    static const DeskFrames frames = [] {
        const bench::MarketFrames market = bench::marketFrames();
        DeskFrames out{market.snapshot, market.update, market.snapshotBytes, {}};
        std::vector<api::PrintWire> prints;
        api::PbServerFrame delta = api::PbServerFrame::fromBuffer(market.updateBytes);
        for (int i = 0; i < 20; ++i) {
            const api::PrintWire print{.timeMs = market.snapshot.timeMs + i * 100,
                                       .price = market.snapshot.last,
                                       .qty = 1 + i % 5,
                                       .buy = i % 3 == 0};
            prints.push_back(print);
            delta.symbolDelta->prints.push_back(
                {.timeMs = print.timeMs,
                 .price = static_cast<std::int64_t>(std::llround(print.price / bench::kTick)),
                 .qty = print.qty,
                 .buy = print.buy});
        }
        out.update.prints = prints;
        out.update.last = market.snapshot.last;
        out.update.bid = market.snapshot.bid;
        out.update.ask = market.snapshot.ask;
        out.updateBytes = delta.writeToBuffer();
        return out;
    }();
    return frames;
}

// A feed and a desk on CLD whose market stream the benchmark feeds synchronously.
struct DeskRig : bench::FeedRig {
    DeskRig() : FeedRig({.nowMs = bench::kDayStartMs + 1440 * kMinute, .fetch = oneContract}) {
        api::ExchangeHistoryResponse page;
        for (int i = 0; i < kHistoryBars; ++i) {
            page.value.push_back({.symbol = "CLD",
                                  .timeMs = bench::kDayStartMs - (kHistoryBars - i) * kMinute,
                                  .open = 100.0,
                                  .high = 100.5,
                                  .low = 99.5,
                                  .close = 100.0 + (i % 7) * bench::kTick,
                                  .volume = 10 + i % 9});
        }
        caller.replies["history"] = page.writeToBuffer();
        clock.settle();
        desk = std::make_unique<SymbolDesk>(
            SymbolDesk::Services{
                .feed = feed,
                .floorStream = [this](const QString&) { return market.stream(); },
                .signIn = {},
                .clock = clock,
                .random = *random,
                .chartStore = nullptr,
            },
            QStringLiteral("CLD"));
        clock.settle();
    }

    std::unique_ptr<SymbolDesk> desk;
};

void BM_DeskFramesDecode(benchmark::State& state) {
    const DeskFrames& frames = deskFrames();
    for (auto _ : state) {
        auto snapshot = api::PbServerFrame::fromBuffer(frames.snapshotBytes);
        benchmark::DoNotOptimize(snapshot);
        for (int i = 0; i < kUpdates; ++i) {
            auto update = api::PbServerFrame::fromBuffer(frames.updateBytes);
            benchmark::DoNotOptimize(update);
        }
    }
}
BENCHMARK(BM_DeskFramesDecode);

void BM_DeskFrames(benchmark::State& state) {
    const DeskFrames& frames = deskFrames();
    DeskRig rig;
    if (!rig.desk->contract()) {
        state.SkipWithError("no contract");
        return;
    }
    for (auto _ : state) {
        rig.market.add(frames.snapshot);
        for (int i = 0; i < kUpdates; ++i) {
            rig.market.add(frames.update);
        }
    }
    benchmark::DoNotOptimize(rig.desk->series()->length());
}
BENCHMARK(BM_DeskFrames);

void BM_DeskHistoryDecode(benchmark::State& state) {
    DeskRig rig;
    for (auto _ : state) {
        auto page = api::ExchangeHistoryResponse::fromBuffer(rig.caller.replies.at("history"));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_DeskHistoryDecode);

// Each round switches the interval, so one page is asked, decoded, merged and installed.
void BM_DeskHistory(benchmark::State& state) {
    DeskRig rig;
    bool five = false;
    for (auto _ : state) {
        five = !five;
        auto load = rig.desk->setTimeframe({market::IntervalUnit::minute, five ? 5 : 1});
        core::runPostedWork();
        benchmark::DoNotOptimize(load);
    }
    if (rig.desk->series()->length() == 0) {
        state.SkipWithError("the history did not load");
    }
}
BENCHMARK(BM_DeskHistory);

// --- The docked ticket over the desk ---------------------------------------------------------
// Target: BM_TicketLiveRefresh (one notification of the ticket's live source: the quote row,
// price block, presets, slider, card, worth lines, submit block and position actions) within 2x
// of BM_TicketBareLabels (the same number of texts set on bare labels), with no widget made or
// destroyed per refresh.

constexpr int kLiveTexts = 32;

using bench::ensureApplication;

void BM_TicketLiveRefresh(benchmark::State& state) {
    ensureApplication();
    DeskRig rig;
    rig.market.add(deskFrames().snapshot);
    ui::TicketPanel ticket(trading::TicketPanel{.desk = *rig.desk});
    ticket.resize(ui::TicketPanel::kDockedWidth, 1200);
    ticket.show();
    const auto plain = rig.feed.botMarks.value();
    const auto other = plain.lock(QStringLiteral("OTHER"));
    const auto before = ticket.findChildren<QObject*>().size();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rig.feed.botMarks.set(flip ? other : plain);
    }
    if (ticket.findChildren<QObject*>().size() != before) {
        state.SkipWithError("the refresh made or destroyed widgets");
    }
}
BENCHMARK(BM_TicketLiveRefresh);

// A frame whose touch moves by a tick, without prints: what the ticket's live parts do when a
// quote really changes. Compare with BM_QuoteFrames, the same frames without a ticket.
api::MarketFrameWire movedQuote(int ticks) {
    api::MarketFrameWire frame = deskFrames().snapshot;
    frame.prints.reset();
    frame.bid += ticks * bench::kTick;
    frame.ask += ticks * bench::kTick;
    frame.last += ticks * bench::kTick;
    return frame;
}

void quoteFrames(benchmark::State& state, bool withTicket) {
    ensureApplication();
    DeskRig rig;
    const api::MarketFrameWire frames[] = {movedQuote(0), movedQuote(1)};
    rig.market.add(frames[0]);
    std::unique_ptr<ui::TicketPanel> ticket;
    if (withTicket) {
        ticket = std::make_unique<ui::TicketPanel>(trading::TicketPanel{.desk = *rig.desk});
        ticket->resize(ui::TicketPanel::kDockedWidth, 1200);
        ticket->show();
    }
    int turn = 0;
    for (auto _ : state) {
        rig.market.add(frames[++turn % 2]);
    }
}
void BM_QuoteFrames(benchmark::State& state) {
    quoteFrames(state, false);
}
BENCHMARK(BM_QuoteFrames);
void BM_QuoteFramesWithTicket(benchmark::State& state) {
    quoteFrames(state, true);
}
BENCHMARK(BM_QuoteFramesWithTicket);

void BM_TicketBareLabels(benchmark::State& state) {
    ensureApplication();
    QWidget host;
    std::vector<QLabel*> labels;
    for (int i = 0; i < kLiveTexts; ++i) {
        labels.push_back(new QLabel(&host));
    }
    host.show();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (QLabel* label : labels) {
            label->setText(QString::number(100.0 + (round % 7) * 0.25, 'f', 2));
        }
    }
}
BENCHMARK(BM_TicketBareLabels);

// --- The ticket opened, and a language change into it -----------------------------------------
// Targets, in Japanese, Chinese and Korean: BM_TicketOpen (the docked ticket made, shown, laid out
// and painted) at most 1.1 times its English figure (/0), and BM_TicketLanguageChange (the
// language changed, the ticket's texts set again, laid out and painted) at most 1.1 times the
// change back into English in the same rounds (ofEnglish). The timed parts are functions of their
// own: under callgrind, --toggle-collect='*timedTicket*' counts them alone.

std::unique_ptr<ui::TicketPanel> openTicket(DeskRig& rig) {
    auto ticket = std::make_unique<ui::TicketPanel>(trading::TicketPanel{.desk = *rig.desk});
    ticket->resize(ui::TicketPanel::kDockedWidth, 1200);
    ticket->show();
    bench::settleViews();
    return ticket;
}

[[gnu::noinline]] std::unique_ptr<ui::TicketPanel> timedTicketOpen(DeskRig& rig) {
    return openTicket(rig);
}

[[gnu::noinline]] void timedTicketIntoLanguage(app::i18n::AppLocale locale) {
    bench::speak(locale);
}

[[gnu::noinline]] void timedTicketIntoEnglish() {
    bench::speak(app::i18n::AppLocale::en);
}

void BM_TicketOpen(benchmark::State& state) {
    ensureApplication();
    const app::i18n::AppLocale locale = bench::localeOf(state);
    bench::speak(locale);
    DeskRig rig;
    rig.market.add(deskFrames().snapshot);
    openTicket(rig);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto ticket = timedTicketOpen(rig);
        state.SetIterationTime(bench::secondsOf(std::chrono::steady_clock::now() - start));
        ticket.reset();
        bench::settleViews();
    }
    state.SetLabel(app::i18n::languageTag(locale).toStdString());
    bench::speak(app::i18n::AppLocale::en);
}
BENCHMARK(BM_TicketOpen)
    ->Apply(bench::inEachLanguage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each round changes the language into the one measured and back into English, each timed apart.
void BM_TicketLanguageChange(benchmark::State& state) {
    ensureApplication();
    const app::i18n::AppLocale locale = bench::localeOf(state);
    DeskRig rig;
    rig.market.add(deskFrames().snapshot);
    bench::speak(app::i18n::AppLocale::en);
    auto ticket = openTicket(rig);
    bench::speak(locale);
    bench::speak(app::i18n::AppLocale::en);
    double into = 0;
    double back = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        timedTicketIntoLanguage(locale);
        const double seconds = bench::secondsOf(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(seconds);
        into += seconds;
        start = std::chrono::steady_clock::now();
        timedTicketIntoEnglish();
        back += bench::secondsOf(std::chrono::steady_clock::now() - start);
    }
    state.counters["ofEnglish"] = back > 0 ? into / back : 0;
    state.SetLabel(app::i18n::languageTag(locale).toStdString());
}
BENCHMARK(BM_TicketLanguageChange)
    ->Arg(static_cast<int>(app::i18n::AppLocale::ja))
    ->Arg(static_cast<int>(app::i18n::AppLocale::zhHans))
    ->Arg(static_cast<int>(app::i18n::AppLocale::ko))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
