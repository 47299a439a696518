#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/phone/phone_shell.h"
#include "app/phone/underline_tabs.h"
#include "core/observable.h"

class QVBoxLayout;

namespace pm::app::phone {

class PortfolioFigure;

// The account's money over the Portfolio tab: Equity, Day P&L (realised less fees, signed and
// tinted), Margin used and Available in two rows of two; "—" before the first account frame.
class PortfolioSummary : public QWidget {
    Q_OBJECT

  public:
    explicit PortfolioSummary(terminal::AccountFeed& feed, QWidget* parent = nullptr);
    ~PortfolioSummary() override;

    // Equity, day P&L, margin used, available.
    const std::array<PortfolioFigure*, 4>& figures() const { return figures_; }

  private:
    void refresh();

    terminal::AccountFeed& feed_;
    std::array<PortfolioFigure*, 4> figures_{};
    core::ListenerList<>::Handle listener_;
};

// The strip's label, icon and key of a view.
struct PortfolioViewLook {
    QString label;
    char16_t icon;
};
PortfolioViewLook portfolioViewLook(PortfolioView view);

// The phone's Portfolio tab: the summary, the strip of four views with the position and order
// counts, and only the chosen view (switching away disposes it). A new request chooses its view;
// a rebuild with the same request keeps the trader's choice.
class PortfolioTab : public PhoneTabPage {
    Q_OBJECT

  public:
    explicit PortfolioTab(QWidget* parent = nullptr);
    ~PortfolioTab() override;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;

    PortfolioView view() const { return view_; }
    void choose(PortfolioView view);
    PortfolioSummary* summary() const { return summary_; }
    UnderlineTabs* strip() const { return strip_ ? strip_->widget() : nullptr; }
    QWidget* body() const { return body_; }

  private:
    void build(const PhoneFloor& floor);
    static std::vector<TypedUnderlineTabs<PortfolioView>::Entry> stripEntries();
    void showView();
    void refreshCounts();

    terminal::SymbolDesk* desk_ = nullptr;
    terminal::AccountFeed* feed_ = nullptr;
    PortfolioView view_ = PortfolioView::positions;
    std::optional<std::uint64_t> seen_;
    QVBoxLayout* column_ = nullptr;
    PortfolioSummary* summary_ = nullptr;
    std::unique_ptr<TypedUnderlineTabs<PortfolioView>> strip_;
    QPointer<QWidget> body_;
    core::ListenerList<>::Handle accountListener_;
};

}  // namespace pm::app::phone
