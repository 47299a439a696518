#include "app/push/push_targets.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace pm::app::push {
namespace {

struct TargetCase {
    PushData data;
    std::optional<PushTarget> target;
};

TEST(PushTargets, EveryKindFindsItsTarget) {
    const PushTarget ranks{.to = PushDestination::ranks};
    const PushTarget strategy{.to = PushDestination::strategy};
    const auto chart = [](const char* symbol) {
        return PushTarget{.symbol = QString::fromUtf8(symbol), .to = PushDestination::chart};
    };
    const std::vector<TargetCase> cases{
        {{{"kind", "stopLossHit"}, {"symbol", "CLD"}}, chart("CLD")},
        {{{"kind", "takeProfitHit"}, {"symbol", "ZRX"}}, chart("ZRX")},
        {{{"kind", "liquidated"}, {"symbol", "CLD"}}, chart("CLD")},
        {{{"kind", "orderBought"}, {"symbol", "CLD"}}, chart("CLD")},
        {{{"kind", "orderSold"}, {"symbol", "CLD"}}, chart("CLD")},
        {{{"kind", "orderSold"}, {"symbol", ""}}, std::nullopt},
        {{{"kind", "stopLossHit"}}, std::nullopt},
        {{{"kind", "rankEntered"}}, ranks},
        {{{"kind", "rankFirst"}, {"symbol", "CLD"}}, ranks},
        {{{"kind", "rankDropped"}}, ranks},
        {{{"kind", "mention"}}, PushTarget{.to = PushDestination::chat}},
        {{{"kind", "strategyRebalanced"}}, strategy},
        {{{"kind", "strategyTargetHit"}}, strategy},
        {{{"kind", "strategyStopHit"}}, strategy},
        {{{"kind", "strategyKilled"}}, strategy},
        {{{"kind", "strategyRefused"}}, strategy},
        {{{"kind", "strategyPaused"}}, strategy},
        {{{"kind", "strategyDaily"}}, strategy},
        {{{"kind", "strategy"}}, std::nullopt},
        {{{"kind", "Mention"}}, std::nullopt},
        {{{"kind", ""}}, std::nullopt},
        {{{"symbol", "CLD"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [data, target] : cases) {
        EXPECT_EQ(pushTargetOf(data), target) << data.value("kind").toStdString();
    }
}

class RecordingOpener final : public PushOpener {
  public:
    void openFloor() override { calls << "floor"; }
    void openStrategy() override { calls << "strategy"; }
    void openChat() override { calls << "chat"; }
    void openRanks() override { calls << "ranks"; }
    void openChart(const QString& symbol) override { calls << "chart " + symbol; }
    QStringList calls;
};

TEST(PushTargets, OpeningGoesThroughTheOpener) {
    QStringList tabs;
    bool access = true;
    const StrategyLink link{.hasAccess = [&] { return access; },
                            .showToday = [&] { tabs << "today"; }};
    RecordingOpener opener;
    openPushTarget({.symbol = QStringLiteral("CLD"), .to = PushDestination::chart}, opener, link);
    openPushTarget({.to = PushDestination::chart}, opener, link);
    openPushTarget({.to = PushDestination::ranks}, opener, link);
    openPushTarget({.to = PushDestination::chat}, opener, link);
    openPushTarget({.to = PushDestination::strategy}, opener, link);
    EXPECT_EQ(opener.calls, (QStringList{"chart CLD", "ranks", "chat", "strategy"}));
    EXPECT_EQ(tabs, QStringList{"today"}) << "the today tab is chosen before the page opens";

    access = false;
    opener.calls.clear();
    openPushTarget(*pushTargetOf({{"kind", "strategyDaily"}}), opener, link);
    EXPECT_EQ(opener.calls, QStringList{"floor"}) << "no bots: the floor instead";
    EXPECT_EQ(tabs.size(), 1);
}

class RecordingPhone final : public PhoneShellActions {
  public:
    void showTab(PhoneTab tab) override { calls << QStringLiteral("tab %1").arg(int(tab)); }
    void showMore(MoreSection section) override {
        calls << QStringLiteral("more %1").arg(int(section));
    }
    void openChat() override { calls << "chat"; }
    void openChart(const QString& symbol) override { calls << "chart " + symbol; }
    QCoro::Task<void> openTicket(broker::OrderSide) override {
        calls << "ticket";
        co_return;
    }
    QStringList calls;
};

TEST(PushTargets, ThePhoneOpenerSwitchesTheShellsTabs) {
    RecordingPhone phone;
    PhonePushOpener opener(phone);
    const StrategyLink link{.hasAccess = [] { return true; }, .showToday = [] {}};
    openPushTarget({.to = PushDestination::strategy}, opener, link);
    openPushTarget({.to = PushDestination::ranks}, opener, link);
    openPushTarget({.to = PushDestination::chat}, opener, link);
    openPushTarget({.symbol = QStringLiteral("ZRX"), .to = PushDestination::chart}, opener, link);
    opener.openFloor();
    EXPECT_EQ(phone.calls,
              (QStringList{QStringLiteral("more %1").arg(int(MoreSection::bot)),
                           QStringLiteral("more %1").arg(int(MoreSection::ranks)), "chat",
                           "chart ZRX", QStringLiteral("tab %1").arg(int(PhoneTab::home))}));
}

}  // namespace
}  // namespace pm::app::push
