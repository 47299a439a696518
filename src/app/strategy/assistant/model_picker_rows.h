#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/strategy/assistant/open_router_values.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::strategy {

// One row of the model picker: its view key, the id it picks, the name, and the id with the
// prices when both are known. Names and ids are shown as plain text.
struct ModelPickerRow {
    QString key;  // "openrouter-model-" + id
    QString id;
    QString name;
    QString detail;
    bool marked = false;
    bool operator==(const ModelPickerRow&) const = default;
};

// The models whose name or id holds the query (trimmed, in any case), in the list's order;
// `markedId` marks its row.
std::vector<ModelPickerRow> modelPickerRows(const std::vector<OpenRouterModel>& models,
                                            const QString& query,
                                            const std::optional<QString>& markedId,
                                            const i18n::Fmt& fmt);
// A price per million tokens: "$" and 2 decimals from 1 up, else 3.
QString modelPriceText(const i18n::Fmt& fmt, double price);

}  // namespace pm::app::strategy
