#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace pm::floor {

// The places of contracts in a list sorted in code-unit order. A backtest asks many times a
// minute, always with the strategy's own strings: one asked with before is known by where its
// text is (a kept copy holds that text, so the place cannot pass to another), any other string
// is found by its text once. Not for use from two threads at once.
class SymbolIndex {
  public:
    SymbolIndex() = default;
    explicit SymbolIndex(std::vector<QString> sorted) : symbols_(std::move(sorted)) {}

    std::size_t size() const { return symbols_.size(); }
    const QString& at(std::size_t index) const { return symbols_[index]; }

    std::optional<std::size_t> find(const QString& symbol) const {
        const QChar* text = symbol.constData();
        for (const auto& [alias, index] : aliases_) {
            if (alias.constData() == text && alias.size() == symbol.size()) {
                return index;
            }
        }
        const auto it = std::lower_bound(symbols_.begin(), symbols_.end(), symbol);
        if (it == symbols_.end() || *it != symbol) {
            return std::nullopt;
        }
        const auto index = static_cast<std::size_t>(it - symbols_.begin());
        if (aliases_.size() < kAliases) {
            aliases_.emplace_back(symbol, index);
        }
        return index;
    }

  private:
    static constexpr std::size_t kAliases = 256;
    std::vector<QString> symbols_;
    mutable std::vector<std::pair<QString, std::size_t>> aliases_;
};

}  // namespace pm::floor
