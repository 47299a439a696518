// A long reply while it streams: the reply view made and laid out with 30 KB of text, against the
// same view taking 20 more characters and laying out again; the counter is the ratio. Run with
//   bench_assistant_views --benchmark_counters_tabular=true
// Target:
// - BM_StreamingReply: the 20 more characters cost at most a tenth of the first whole layout
//   (ratio <= 0.10): finished blocks are kept and only the new characters go into the text.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include <chrono>
#include <memory>

#include "../support/qt_bench_main.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/ui/assistant_text.h"

namespace reply_layout_bench {

using pm::app::strategy::StrategyAssistantEntry;
using pm::app::strategy::ui::AssistantText;
using BenchClock = std::chrono::steady_clock;

constexpr int kColumnWidth = 380;
constexpr qsizetype kReplySize = 30 * 1024;

// Prose with headings, bold and inline code, code blocks, and a last paragraph still arriving.
QString longReply() {
    QString reply;
    int section = 0;
    while (reply.size() < kReplySize - 200) {
        ++section;
        reply += QStringLiteral("## Step %1\n").arg(section);
        reply += QStringLiteral(
            "The bot ranks the contracts by **momentum** over the last `lookback` bars and holds "
            "the best two. Over the earlier history it made a steady return, and the held-back "
            "period agrees with it.\nA shorter lookback trades more often and pays more fees; "
            "a longer one reacts late to a turn.\n\n");
        if (section % 4 == 0) {
            reply += QStringLiteral(
                "```strategy\nstrategy \"Momentum\"\nuniverse LNX, RST, VSC\n"
                "score ta.roc(close, 14)\npick top 2\nrebalance hourly\n```\n");
        }
    }
    reply += QStringLiteral("So the last thing to check is how the bot behaves when **");
    return reply;
}

// Lays the view out at the column's width, as the chat's list does.
void layOut(AssistantText& view) {
    const int height = view.heightForWidth(kColumnWidth);
    view.resize(kColumnWidth, height);
    view.layout()->activate();
}

double benchSeconds(BenchClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_StreamingReply(benchmark::State& state) {
    const QString reply = longReply();
    const QString more = reply + QStringLiteral("the market turns against it");
    const StrategyAssistantEntry first{.text = reply, .streaming = true};
    const StrategyAssistantEntry grown{.text = more.left(reply.size() + 20), .streaming = true};
    double whole = 0;
    double added = 0;
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        auto view = std::make_unique<AssistantText>(first);
        layOut(*view);
        const auto t1 = BenchClock::now();
        view->setEntry(grown);
        layOut(*view);
        const auto t2 = BenchClock::now();
        whole += benchSeconds(t1 - t0);
        added += benchSeconds(t2 - t1);
        state.SetIterationTime(benchSeconds(t2 - t1));
        view.reset();
    }
    state.counters["ratio"] = added / whole;
    state.counters["characters"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_StreamingReply)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace reply_layout_bench

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
