#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pm::floor {

// The places of contracts in a list sorted in code-unit order. A backtest asks many times a
// minute, always with the strategy's own strings: one asked with before is known by where its
// text is (a kept copy holds that text, so while it is kept the place cannot pass to another
// string), any other string is found by its text and kept in place of the one before it at that
// spot. Not for use from two threads at once.
class SymbolIndex {
  public:
    SymbolIndex() = default;
    explicit SymbolIndex(std::vector<QString> sorted) : symbols_(std::move(sorted)) {}

    std::size_t size() const { return symbols_.size(); }
    const QString& at(std::size_t index) const { return symbols_[index]; }

    std::optional<std::size_t> find(const QString& symbol) const {
        const Alias& alias = aliasOf(symbol);
        if (alias.index && alias.text.constData() == symbol.constData() &&
            alias.text.size() == symbol.size()) {
            return alias.index;
        }
        return search(symbol);
    }

  private:
    struct Alias {
        QString text;
        std::optional<std::size_t> index;
    };
    static constexpr std::size_t kAliases = 64;

    Alias& aliasOf(const QString& symbol) const {
        const auto text = reinterpret_cast<std::uintptr_t>(symbol.constData());
        return aliases_[(text >> 4) % kAliases];
    }
    // Out of line, so that the inlined look-up of a known string stays a few instructions.
    [[gnu::noinline]] std::optional<std::size_t> search(const QString& symbol) const {
        const auto it = std::lower_bound(symbols_.begin(), symbols_.end(), symbol);
        if (it == symbols_.end() || *it != symbol) {
            return std::nullopt;
        }
        const auto index = static_cast<std::size_t>(it - symbols_.begin());
        aliasOf(symbol) = Alias{.text = symbol, .index = index};
        return index;
    }

    std::vector<QString> symbols_;
    mutable std::array<Alias, kAliases> aliases_;
};

}  // namespace pm::floor
