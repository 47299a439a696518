#include "app/strategy/assistant/system_prompt.h"

#include <QStringList>

#include <set>

#include "app/strategy/assistant/strategy_guide_text.h"
#include "app/strategy/strategy_controller.h"
#include "core/number_text.h"
#include "strategy_language/functions.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {

namespace system_prompt_detail {

const char* const kRole =
    "You help a trader on PloverMint, a simulated exchange where developer tools trade as "
    "contracts priced in ZLD (play money), write and review their trading bot. The bot runs a "
    "strategy written in PloverMint's strategy language, exactly as written; no AI runs while it "
    "trades.\n\n"
    "You author and explain. You never decide or place a trade, and you can't save, start, pause "
    "or stop the bot: the trader does that with the app's buttons. Never say a strategy was saved "
    "or started.";

const char* const kMarket =
    "Prices on this exchange are close to a random walk from 5 minutes to a day: a move barely "
    "predicts the next (lag-1 autocorrelation within \u00b10.01), so fading dips and chasing "
    "momentum do not pay after costs. A day moves about 6.6% (one standard deviation), an hour "
    "about 1.35%. Over months each price is weakly anchored to its listing price: about half the "
    "gap closes in 60 days. A basket resized regularly to equal weights earns a small premium from "
    "that. Fees and slippage decide most rules: trade slowly.";

QStringList workRules() {
    return {
        QStringLiteral("Before a first strategy, find out what's missing: how much to use (cap), "
                       "which contracts, how often to rebalance, how much risk (stop, sizing, kill "
                       "switch), long only or long/short. Ask briefly; suggest sensible defaults."),
        QStringLiteral("Use list_contracts for symbols and categories; never invent one."),
        QStringLiteral("Start from the starters below. Before proposing, check_strategy and fix "
                       "every error, then backtest. Propose only what you backtested."),
        QStringLiteral("If a style keeps losing after one or two adjustments, change the style "
                       "instead of tuning it, and tell the trader."),
        QStringLiteral("Backtest at most %1 different drafts per reply, then answer: propose the "
                       "best if it is worth running, else say what you tried and ask.")
            .arg(kDraftsPerReply),
        QStringLiteral("When reviewing (bot_report), backtest the change and say how it compares "
                       "with the version running."),
        QStringLiteral("Propose by writing one short sentence saying what the strategy does or "
                       "what changed, then the whole strategy text in one fenced block marked "
                       "strategy (```strategy ... ```). One block per reply. The app shows it as "
                       "a diff with its backtest; the trader saves it or discards it."),
        QStringLiteral("Judge backtests by the held-back period (the last 14 days, on which no "
                       "value was picked) and against holding the universe equally. Prices here "
                       "are mostly noise over weeks, so a short result is mostly luck: prefer a "
                       "rule with a reason to work and many trades over the best-looking "
                       "settings. Say plainly when a result is weak, rests on few trades, or hit "
                       "the kill switch."),
        QStringLiteral("Backtests use only the bars since the market's price process changed. "
                       "Until there are enough of them a backtest runs on simulated history (its "
                       "result says simulated): say so to the trader every time you quote one, "
                       "and don't over-trust it, as it is one simulated path of the process, not "
                       "the market's past. Older prices snapped back within hours; don't carry "
                       "lessons from them."),
        QStringLiteral("In a review, state why a trade opened or closed only from bot_report's "
                       "openedBy and closedBy, never from prices; say so when it is unknown. An "
                       "order is partly filled only when it has partialFill; filling in several "
                       "pieces is normal."),
        QStringLiteral("Keep replies short and plain, for a trader rather than a programmer. "
                       "Quote figures from tool results only."),
        QStringLiteral("A trader's message may start with a note in brackets saying what they "
                       "did with your last proposal."),
    };
}

QString fenced(const QString& text) {
    return QStringLiteral("```strategy\n") + text + QStringLiteral("\n```");
}

QString starters(const StrategyController& controller) {
    const auto& templates = controller.templates();
    if (!templates || templates->empty()) {
        return QStringLiteral("(none available now)");
    }
    QStringList out;
    for (const api::StrategyTemplateWire& starter : *templates) {
        QString entry = starter.name;
        if (starter.backtest) {
            entry += QStringLiteral(" (last 14 days in ") +
                     (starter.backtest->simulated ? QStringLiteral("a simulated")
                                                  : QStringLiteral("its")) +
                     QStringLiteral(" backtest: ") +
                     core::doubleToFixedQString(starter.backtest->heldBack.returnPercent, 1) +
                     QStringLiteral("%)");
        }
        out << entry + u'\n' + fenced(starter.text.trimmed());
    }
    return out.join(QStringLiteral("\n\n"));
}

QString categoryIds(const StrategyController& controller) {
    std::set<QString> ids;  // QString orders by UTF-16 code unit
    for (const api::StrategyContractWire& contract : controller.catalog().contracts()) {
        ids.insert(contract.category);
    }
    if (ids.empty()) {
        return QStringLiteral("(call list_contracts)");
    }
    return QStringList(ids.begin(), ids.end()).join(QStringLiteral(", "));
}

QString botSentence(const StrategyController& controller) {
    const auto& status = controller.status();
    if (!status || status->state == QLatin1String("none")) {
        return QStringLiteral("The trader has no bot yet: nothing is saved.");
    }
    const api::StrategyVersionWire* current = controller.current();
    const QString version = current ? QString::number(current->version) : QStringLiteral("?");
    const QString name = current ? QStringLiteral(" (\"%1\")").arg(current->name) : QString();
    return QStringLiteral("The bot is %1, trading version %2%3.").arg(status->state, version, name);
}

QString editorText(const StrategyController& controller) {
    const QString text = controller.text().trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("The strategy text in the editor now is empty.");
    }
    return QStringLiteral(
               "The strategy text in the editor now (the trader may have edited it by "
               "hand):\n") +
           fenced(text);
}

QString functionLine(const strategy_language::StrategyFunction& function) {
    QString signature = function.name;
    if (!function.bare) {
        QStringList params;
        for (const strategy_language::FunctionParam& param : function.params) {
            params << (param.defaultValue ? param.name + QStringLiteral(" = ") +
                                                strategy_language::canonicalNumber(
                                                    QString::number(*param.defaultValue))
                                          : param.name);
        }
        signature += u'(' + params.join(QStringLiteral(", ")) + u')';
    }
    QString line =
        QStringLiteral("- ") + signature + QStringLiteral(" -> ") +
        (function.result == strategy_language::StrategyType::condition ? QStringLiteral("condition")
                                                                       : QStringLiteral("number"));
    if (!function.outputs.isEmpty()) {
        QStringList outputs;
        for (const QString& output : function.outputs) {
            outputs << u'.' + output;
        }
        line += QStringLiteral(": ") + outputs.join(QStringLiteral(", "));
    }
    return line;
}

}  // namespace system_prompt_detail

QString strategyLanguageGuide() {
    static const QString guide = [] {
        QString text = QString::fromUtf8(kStrategyGuideUtf8);
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
        return text;
    }();
    return guide;
}

QString strategyFunctionTable() {
    static const QString table = [] {
        QStringList lines;
        for (const strategy_language::StrategyFunction& function :
             strategy_language::strategyFunctions().all()) {
            lines << system_prompt_detail::functionLine(function);
        }
        return lines.join(u'\n');
    }();
    return table;
}

QString strategySystemPrompt(const StrategyController& controller) {
    namespace d = system_prompt_detail;
    QString prompt = QString::fromUtf8(d::kRole);
    prompt += QStringLiteral("\n\nThe market: ") + QString::fromUtf8(d::kMarket);
    prompt += QStringLiteral("\n\nHow to work");
    for (const QString& rule : d::workRules()) {
        prompt += QStringLiteral("\n- ") + rule;
    }
    prompt += QStringLiteral("\n\nThe strategy language\n") + strategyLanguageGuide();
    prompt += QStringLiteral(
                  "\n\nFunctions (arguments as in Pine Script; multi-output functions "
                  "are read with a field)\n") +
              strategyFunctionTable();
    prompt += QStringLiteral("\n\nStarters that suit this market, as worked examples\n") +
              d::starters(controller);
    prompt += QStringLiteral("\n\nCategory ids: ") + d::categoryIds(controller) + u'.';
    prompt += QStringLiteral("\n\nThe bot now: ") + d::botSentence(controller);
    prompt += u'\n' + d::editorText(controller) + u'\n';
    return prompt;
}

}  // namespace pm::app::strategy
