#include "app/phone/order_texts.h"

#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::phone {

std::vector<broker::WorkingOrder> phoneOrders(const broker::AccountState& state) {
    std::vector<broker::WorkingOrder> plain;
    std::vector<broker::WorkingOrder> legs;
    for (const broker::WorkingOrder& order : state.orders) {
        (order.bracket ? legs : plain).push_back(order);
    }
    // Stable: legs of one symbol and kind keep the account's order.
    std::stable_sort(legs.begin(), legs.end(),
                     [](const broker::WorkingOrder& a, const broker::WorkingOrder& b) {
                         if (a.symbol != b.symbol) {
                             // QString compares UTF-16 code units.
                             return a.symbol < b.symbol;
                         }
                         const bool aStop = a.type == broker::OrderType::stop;
                         const bool bStop = b.type == broker::OrderType::stop;
                         return aStop && !bStop;
                     });
    plain.insert(plain.end(), legs.begin(), legs.end());
    return plain;
}

std::optional<chart::BracketKind> legKindOf(const broker::WorkingOrder& order) {
    if (!order.bracket) {
        return std::nullopt;
    }
    return order.type == broker::OrderType::stop ? chart::BracketKind::stopLoss
                                                 : chart::BracketKind::takeProfit;
}

QString phoneOrderDetail(const i18n::Translations& t, const std::optional<QString>& price,
                         const QString& quantity, const QString& side,
                         const std::optional<QString>& type) {
    const auto& texts = t.phone.order;
    if (type && price) {
        return texts.detailTypePrice(
            {.price = *price, .quantity = quantity, .side = side, .type = *type});
    }
    if (type) {
        return texts.detailType({.quantity = quantity, .side = side, .type = *type});
    }
    if (price) {
        return texts.detailPrice({.price = *price, .quantity = quantity, .side = side});
    }
    return texts.detail({.quantity = quantity, .side = side});
}

QString orderSideLabel(broker::OrderSide side) {
    const auto& texts = i18n::t().phone.order;
    return side == broker::OrderSide::buy ? texts.buy() : texts.sell();
}

QString orderTypeLabel(broker::OrderType type) {
    const auto& texts = i18n::t().phone.order;
    switch (type) {
        case broker::OrderType::market:
            return texts.market();
        case broker::OrderType::limit:
            return texts.limit();
        case broker::OrderType::stop:
            return texts.stop();
    }
    return texts.market();
}

QString legLabel(chart::BracketKind kind) {
    const auto& texts = i18n::t().phone.order;
    return kind == chart::BracketKind::stopLoss ? texts.stopLossLower() : texts.takeProfitLower();
}

QString phonePositionSide(const i18n::Translations& t, bool isLong, const QString& size) {
    return isLong ? t.phone.position.long_({.qty = size}) : t.phone.position.short_({.qty = size});
}

}  // namespace pm::app::phone
