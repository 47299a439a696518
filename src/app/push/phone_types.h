#pragma once

// The phone layout's navigation values. They live with the push targets, below the phone's views
// and the shell's routing: the push opener (app state) takes them too, and state never includes a
// view.

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace pm::app::phone {

// The tabs, in the order of the bottom bar and of the tab stack.
enum class PhoneTab { home, markets, trade, portfolio, more };
inline constexpr std::array<PhoneTab, 5> kPhoneTabs{
    PhoneTab::home, PhoneTab::markets, PhoneTab::trade, PhoneTab::portfolio, PhoneTab::more};
// "home", "markets", "trade", "portfolio", "more".
inline QString phoneTabName(PhoneTab tab) {
    switch (tab) {
        case PhoneTab::home:
            return QStringLiteral("home");
        case PhoneTab::markets:
            return QStringLiteral("markets");
        case PhoneTab::trade:
            return QStringLiteral("trade");
        case PhoneTab::portfolio:
            return QStringLiteral("portfolio");
        case PhoneTab::more:
            return QStringLiteral("more");
    }
    return QStringLiteral("home");
}

// The pages of the More tab.
enum class MoreSection { ranks, settings, bot };
// The fixed pages of the Markets tab a request can name.
enum class MarketsView { watchlist, all, heatmap, rivals };
// The views of the Portfolio tab, in the order of its strip.
enum class PortfolioView { positions, orders, trades, journal };

namespace detail {
// One counter for the whole program (an inline function's static is shared by every unit).
inline std::uint64_t nextRequestSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}
}  // namespace detail

// A request for a page inside a tab. Each one made carries a serial never used before, so two
// requests for the same page are still two requests: a tab switches pages when the serial it
// sees differs from the last it obeyed, whatever the value.
template <typename T>
class PageRequest {
  public:
    explicit PageRequest(T value)
        : value_(std::move(value)), serial_(detail::nextRequestSerial()) {}

    const T& value() const { return value_; }
    std::uint64_t serial() const { return serial_; }
    bool sameRequest(const PageRequest& other) const { return serial_ == other.serial_; }

  private:
    T value_;
    std::uint64_t serial_;
};

// A request without a value (open the chat).
template <>
class PageRequest<void> {
  public:
    PageRequest() : serial_(detail::nextRequestSerial()) {}
    std::uint64_t serial() const { return serial_; }
    bool sameRequest(const PageRequest& other) const { return serial_ == other.serial_; }

  private:
    std::uint64_t serial_;
};

// Whether a tab that last obeyed `seen` has to act on `request`: a request it has not seen.
template <typename T>
bool isNewRequest(const std::optional<PageRequest<T>>& request, std::optional<std::uint64_t> seen) {
    return request && (!seen || *seen != request->serial());
}

}  // namespace pm::app::phone
