/*
 * Turns a list of models into picker rows, filtered by a search text and with prices formatted
 * through the given Fmt.
 */
#include "app/strategy/assistant/model_picker_rows.h"

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

QString modelPriceText(const i18n::Fmt& fmt, double price) {
    // A price of 3 gets two decimals and 0.25 gets three, so prices below a dollar keep one more
    // digit.
    return u'$' + fmt.number(price, price >= 1 ? 2 : 3);
}

std::vector<ModelPickerRow> modelPickerRows(const std::vector<OpenRouterModel>& models,
                                            const QString& query,
                                            const std::optional<QString>& markedId,
                                            const i18n::Fmt& fmt) {
    const QString needle = query.trimmed().toLower();
    std::vector<ModelPickerRow> rows;
    for (const OpenRouterModel& model : models) {
        // A query of spaces trims to an empty needle and filters nothing; otherwise a match in
        // either the name or the id keeps the model.
        if (!needle.isEmpty() && !model.name.toLower().contains(needle) &&
            !model.id.toLower().contains(needle)) {
            continue;
        }
        QString detail = model.id;
        if (model.promptPrice && model.completionPrice) {
            detail += QStringLiteral(" · ") +
                      i18n::t().strategyChat.model.price(
                          {.completion = modelPriceText(fmt, *model.completionPrice),
                           .prompt = modelPriceText(fmt, *model.promptPrice)});
        }
        // An empty markedId compares unequal to every id, so then no row is marked.
        rows.push_back(ModelPickerRow{.key = QStringLiteral("openrouter-model-") + model.id,
                                      .id = model.id,
                                      .name = model.name,
                                      .detail = detail,
                                      .marked = markedId == model.id});
    }
    return rows;
}

}  // namespace pm::app::strategy
