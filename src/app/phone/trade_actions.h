#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "core/observable.h"
#include "market/market_records.h"

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n
namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
class TerminalTheme;
}  // namespace pm::app::terminal

namespace pm::app::phone {

// --- The position line, as a presenter ---

enum class SpanTone { up, down, strong, soft };

struct PositionSpan {
    QString text;
    SpanTone tone = SpanTone::strong;
    bool bold = false;
    friend bool operator==(const PositionSpan&, const PositionSpan&) = default;
};

// The line of the desk's open position: side word, size, average and unrealised result; empty
// without a contract or a position. Prices with the contract's decimals (2 without one).
std::vector<PositionSpan> positionLineSpans(const std::optional<broker::Position>& position,
                                            const std::optional<market::SymbolInfo>& contract,
                                            std::optional<double> pnl, const i18n::Fmt& fmt,
                                            const i18n::Translations& t);
QString plainText(const std::vector<PositionSpan>& spans);
std::uint32_t toneColour(SpanTone tone, const terminal::TerminalTheme& theme);

// "phone-position": the desk's open position in one line of 12-point figures.
class PositionLine : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTextSize = 12;

    PositionLine(terminal::SymbolDesk& desk, QWidget* parent = nullptr);
    ~PositionLine() override;

    const std::vector<PositionSpan>& spans() const { return spans_; }
    QString text() const { return plainText(spans_); }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    terminal::SymbolDesk& desk_;
    std::vector<PositionSpan> spans_;
    core::ListenerList<>::Handle marketListener_;
    core::ListenerList<>::Handle accountListener_;
};

// One of the two large buttons: the label in weight 800, two spaces and the price, on the fill,
// shrunk (never grown) to fit.
class SideButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 48;
    static constexpr int kPaddingX = 8;
    static constexpr int kTextSize = 15;

    explicit SideButton(QWidget* parent = nullptr);

    void present(QString label, QString price, std::uint32_t fill, std::uint32_t textColour,
                 int radius);
    const QString& label() const { return label_; }
    const QString& price() const { return price_; }
    std::uint32_t fill() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont fontFor(int width) const;

    QString label_;
    QString price_;
    std::uint32_t fill_ = 0;
    std::uint32_t text_ = 0;
    int radius_ = 0;
};

// Sell (start) and Buy (end), 8 apart, with the desk's bid and ask; each opens the ticket sheet
// on its side through the shell. While the bot manages the desk's symbol the bot-lock banner
// stands in their place.
class SideButtons : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kGap = 8;

    SideButtons(terminal::SymbolDesk& desk, QWidget* parent = nullptr);
    ~SideButtons() override;

    SideButton* sell() const { return sell_; }
    SideButton* buy() const { return buy_; }
    // The banner shown for a bot-managed symbol, or null.
    QWidget* banner() const { return banner_; }
    bool locked() const { return banner_ != nullptr; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void open(broker::OrderSide side);

    terminal::SymbolDesk& desk_;
    QStackedLayout* stack_ = nullptr;
    QWidget* row_ = nullptr;
    SideButton* sell_ = nullptr;
    SideButton* buy_ = nullptr;
    QPointer<QWidget> banner_;
    std::optional<QString> bannerSymbol_;
    core::ListenerList<>::Handle marketListener_;
    core::ListenerList<>::Handle marksListener_;
};

// The strip under the Trade tab's views: the position line over the side buttons, on the panel
// colour with a top border, padded at the bottom by the tab's bottom inset.
class TradeActions : public QWidget {
    Q_OBJECT

  public:
    TradeActions(terminal::SymbolDesk& desk, QWidget* parent = nullptr);

    PositionLine* positionLine() const { return line_; }
    SideButtons* sideButtons() const { return buttons_; }
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* column_ = nullptr;
    PositionLine* line_ = nullptr;
    SideButtons* buttons_ = nullptr;
    int bottomInset_ = 0;
};

// The banner that takes the side buttons' place on a bot-managed symbol (touch size). This is
// the one place to swap for the bot's own banner.
QWidget* makeBotLockBanner(terminal::SymbolDesk& desk, const QString& symbol, QWidget* parent);

}  // namespace pm::app::phone
