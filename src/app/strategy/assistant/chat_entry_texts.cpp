#include "app/strategy/assistant/chat_entry_texts.h"

#include <QDateTime>
#include <QStringList>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

namespace {

QString toolReturnText(const i18n::Fmt& fmt, const api::BacktestPeriodWire& period) {
    return fmt.percent(period.returnPercent, {.decimals = 1, .signed_ = true});
}

QString toolBacktestText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                         const api::BacktestReportWire& report, bool swept) {
    const auto& tools = texts.strategyChat.tools;
    QString text = swept ? tools.backtestSweep({.heldBack = toolReturnText(fmt, report.heldBack)})
                         : tools.backtest({.earlier = toolReturnText(fmt, report.earlier),
                                           .heldBack = toolReturnText(fmt, report.heldBack)});
    if (report.killedAtMs) {
        const QDateTime day = QDateTime::fromMSecsSinceEpoch(*report.killedAtMs).toLocalTime();
        text = tools.backtestKilled({.date = fmt.dayMonth(day), .summary = text});
    }
    if (report.simulated) {
        text = tools.backtestSimulated({.summary = text});
    }
    return text;
}

QString toolReportText(const i18n::Translations& texts, const std::optional<QString>& period) {
    const auto& tools = texts.strategyChat.tools;
    if (period == QLatin1String("today")) {
        return tools.reportToday();
    }
    if (period == QLatin1String("week")) {
        return tools.reportWeek();
    }
    return tools.reportVersion();
}

}  // namespace

QString toolLineText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                     const StrategyToolResult& result) {
    const auto& tools = texts.strategyChat.tools;
    if (!result.ok || !result.tool) {
        if (result.tool == StrategyTool::checkStrategy) {
            return tools.checkErrors();
        }
        return tools.failed(
            {.tool = result.tool ? strategyToolId(*result.tool) : QStringLiteral("?")});
    }
    switch (*result.tool) {
        case StrategyTool::listContracts:
            return tools.listContracts(
                {.count = fmt.number(static_cast<double>(result.count.value_or(0)), 0)});
        case StrategyTool::checkStrategy:
            return tools.checkOk({.name = result.name.value_or(QString())});
        case StrategyTool::backtest:
            if (!result.backtest) {
                return tools.failed({.tool = strategyToolId(StrategyTool::backtest)});
            }
            return toolBacktestText(texts, fmt, *result.backtest, result.swept);
        case StrategyTool::explainTrade:
            return tools.explain({.symbol = result.symbol.value_or(QString())});
        case StrategyTool::botReport:
            return toolReportText(texts, result.period);
    }
    return tools.failed({.tool = strategyToolId(*result.tool)});
}

ToolLineIcon toolLineIcon(const StrategyToolResult& result) {
    if (!result.ok || !result.tool) {
        return ToolLineIcon::failed;
    }
    switch (*result.tool) {
        case StrategyTool::listContracts:
            return ToolLineIcon::listContracts;
        case StrategyTool::checkStrategy:
            return ToolLineIcon::checkStrategy;
        case StrategyTool::backtest:
            return ToolLineIcon::backtest;
        case StrategyTool::explainTrade:
            return ToolLineIcon::explainTrade;
        case StrategyTool::botReport:
            return ToolLineIcon::botReport;
    }
    return ToolLineIcon::failed;
}

QString usageLine(const i18n::Translations& texts, const i18n::Fmt& fmt,
                  const OpenRouterUsage& usage) {
    const auto& lines = texts.strategyChat.usage;
    const QString input = tokensText(fmt, usage.promptTokens);
    const QString output = tokensText(fmt, usage.completionTokens);
    if (usage.cost) {
        return lines.reply({.cost = usdText(fmt, *usage.cost), .input = input, .output = output});
    }
    return lines.replyNoCost({.input = input, .output = output});
}

std::optional<QString> usageHover(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  std::span<const OpenRouterUsage> rounds) {
    if (rounds.size() < 2) {
        return std::nullopt;
    }
    QStringList steps;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        steps.append(texts.strategyChat.usage.round(
            {.n = static_cast<std::int64_t>(i + 1), .usage = usageLine(texts, fmt, rounds[i])}));
    }
    return steps.join(u'\n');
}

ProposalActions proposalActions(const i18n::Translations& texts, const StrategyProposal& proposal,
                                const ProposalBotFacts& bot) {
    const auto& card = texts.strategyChat.proposal;
    ProposalActions actions{.title =
                                proposal.base.trimmed().isEmpty() ? card.titleNew() : card.title()};
    switch (proposal.state) {
        case StrategyProposalState::open:
        case StrategyProposalState::saving: {
            const bool open = proposal.state == StrategyProposalState::open;
            actions.showDiff = true;
            actions.showDiscard = true;
            actions.showSave = true;
            actions.saveEnabled = open;
            actions.saveLabel =
                open ? card.save({.version = bot.newestVersion.value_or(0) + 1}) : card.saving();
            break;
        }
        case StrategyProposalState::saved: {
            actions.showDiff = true;
            actions.stateText = card.saved({.version = proposal.savedVersion.value_or(0)});
            actions.showStart = !bot.running && proposal.savedVersion && bot.newestVersion &&
                                *proposal.savedVersion == *bot.newestVersion;
            actions.startEnabled = actions.showStart && !bot.busy;
            actions.startLabel = bot.paused ? card.resume() : card.start();
            break;
        }
        case StrategyProposalState::discarded:
            actions.stateText = card.discarded();
            actions.discarded = true;
            break;
    }
    return actions;
}

}  // namespace pm::app::strategy
