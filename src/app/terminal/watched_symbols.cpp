/*
 * Keeps an ordered, optional list of symbols and resolves it against the catalog of contracts
 * passed to each call, which is never stored here. While there is no list, lookups answer from the
 * catalog; the first unwatch or move writes the catalog's symbols out as a list, and contracts
 * added later are then not watched by themselves. Edits build a new vector and assign it whole, so
 * a refused one returns false with nothing touched.
 */
#include "app/terminal/watched_symbols.h"

#include <QHash>

#include <algorithm>

namespace pm::app::terminal {

namespace {

bool lists(const WatchedSymbols::Contracts& contracts, const QString& symbol) {
    return std::any_of(contracts.begin(), contracts.end(),
                       [&](const market::SymbolInfo& info) { return info.symbol == symbol; });
}

QHash<QString, std::size_t> firstIndexBySymbol(const WatchedSymbols::Contracts& contracts) {
    QHash<QString, std::size_t> at;
    at.reserve(static_cast<qsizetype>(contracts.size()));
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        // QHash::insert would overwrite an earlier entry, so without this check the last of two
        // equal symbols would win.
        if (!at.contains(contracts[i].symbol)) {
            at.insert(contracts[i].symbol, i);
        }
    }
    return at;
}

}  // namespace

WatchedSymbols::Contracts WatchedSymbols::over(const Contracts& contracts) const {
    if (!symbols_) {
        return contracts;
    }
    // Called on every frame: one pass over each list, a symbol listed twice answering with its
    // first contract.
    const QHash<QString, std::size_t> at = firstIndexBySymbol(contracts);
    Contracts out;
    out.reserve(std::min(symbols_->size(), contracts.size()));
    for (const QString& symbol : *symbols_) {
        if (const auto found = at.constFind(symbol); found != at.constEnd()) {
            out.push_back(contracts[*found]);
        }
    }
    return out;
}

bool WatchedSymbols::contains(const QString& symbol, const Contracts& contracts) const {
    if (!symbols_) {
        return lists(contracts, symbol);
    }
    return std::find(symbols_->begin(), symbols_->end(), symbol) != symbols_->end();
}

std::vector<QString> WatchedSymbols::savedOrAll(const Contracts& contracts) const {
    if (symbols_) {
        return *symbols_;
    }
    std::vector<QString> all;
    all.reserve(contracts.size());
    for (const auto& info : contracts) {
        all.push_back(info.symbol);
    }
    return all;
}

bool WatchedSymbols::watch(const QString& symbol, const Contracts& contracts) {
    // Without a saved list, contains and lists give the same answer, so one of these tests refuses
    // every symbol: an entry is appended only to a saved list.
    if (contains(symbol, contracts) || !lists(contracts, symbol)) {
        return false;
    }
    std::vector<QString> next = savedOrAll(contracts);
    next.push_back(symbol);
    symbols_ = std::move(next);
    return true;
}

bool WatchedSymbols::unwatch(const QString& symbol, const Contracts& contracts) {
    if (!contains(symbol, contracts)) {
        return false;
    }
    std::vector<QString> next = savedOrAll(contracts);
    // Drops every copy of the symbol, as an adopted list may hold duplicates. Removing the last
    // entry leaves a saved empty list, which watches nothing, not the whole catalog.
    std::erase(next, symbol);
    symbols_ = std::move(next);
    return true;
}

bool WatchedSymbols::move(int from, int to, const Contracts& contracts) {
    const Contracts visible = over(contracts);
    const int count = static_cast<int>(visible.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) {
        return false;
    }
    std::vector<QString> next;
    next.reserve(visible.size());
    for (const auto& info : visible) {
        next.push_back(info.symbol);
    }
    const QString moved = next[static_cast<std::size_t>(from)];
    next.erase(next.begin() + from);
    // `to` is the place after the removal: in A B C D, moving 0 to 2 leaves B C D and gives B C A
    // D.
    next.insert(next.begin() + to, moved);
    // `next` holds only listed symbols so far, and assigning it as it is would lose the others.
    // With X unlisted, A X B moved 0 to 1 becomes B A X.
    if (symbols_) {
        const QHash<QString, std::size_t> listed = firstIndexBySymbol(contracts);
        for (const QString& symbol : *symbols_) {
            if (!listed.contains(symbol)) {
                next.push_back(symbol);
            }
        }
    }
    symbols_ = std::move(next);
    return true;
}

void WatchedSymbols::adopt(const core::Json& section) {
    if (!section.is_object()) {
        return;
    }
    const auto found = section.find("symbols");
    if (found == section.end() || !found->is_array()) {
        return;
    }
    std::vector<QString> next;
    for (const auto& element : *found) {
        if (element.is_string()) {
            next.push_back(QString::fromStdString(element.get<std::string>()));
        }
    }
    // An empty array is adopted as a saved empty list; elements that are not strings are skipped.
    symbols_ = std::move(next);
}

core::Json WatchedSymbols::toJson() const {
    core::Json list = core::Json::array();
    for (const QString& symbol : symbols_.value_or(std::vector<QString>{})) {
        list.push_back(symbol.toStdString());
    }
    return core::Json{{"symbols", std::move(list)}};
}

}  // namespace pm::app::terminal
