#include "app/phone/market_row.h"

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::phone {

MarketRowView marketRowView(const MarketRowInput& input) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto& texts = i18n::t().phone.markets;
    const int decimals = input.contract.decimals;
    MarketRowView view;
    view.symbol = input.contract.symbol;
    view.name = input.contract.name;
    view.sparkline = input.rowWidth >= MarketRowView::kSparklineMinRowWidth;
    const QString none(QChar(u'\u2014'));
    if (input.last) {
        const double open = input.dayOpen.value_or(0);
        const double change = *input.last - open;
        const double percent = open != 0 ? change / open * 100 : 0;
        view.price = fmt.number(*input.last, decimals);
        view.change = fmt.signed_(change, decimals) + QStringLiteral(" (") +
                      fmt.percent(percent, {.decimals = 2, .signed_ = true}) + QStringLiteral(")");
        view.tone = change > 0 ? RowTone::up : change < 0 ? RowTone::down : RowTone::soft;
    } else {
        view.price = none;
        view.change = none;
    }
    if (input.watchlistMode) {
        view.toggleIcon = 57778;
        view.toggleSize = 20;
        view.toggleTone = RowTone::soft;
        view.toggleTip = input.watched ? texts.unwatch() : texts.watch();
        view.toggleWatches = !input.watched;
    } else if (input.watched) {
        view.toggleIcon = 57452;
        view.toggleSize = 22;
        view.toggleTone = RowTone::up;
        view.toggleTip = texts.unwatch();
        view.toggleWatches = false;
    } else {
        view.toggleIcon = 57661;
        view.toggleSize = 22;
        view.toggleTone = RowTone::soft;
        view.toggleTip = texts.watch();
        view.toggleWatches = true;
    }
    return view;
}

}  // namespace pm::app::phone
