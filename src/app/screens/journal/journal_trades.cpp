#include "app/screens/journal/journal_trades.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/journal/journal_figures.h"
#include "app/screens/leaderboard/leader_board.h"
#include "app/screens/screen_frame.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::screens::journal {

namespace journal_trades {

QFont monoFont(const QFont& base, QFont::Weight weight = QFont::Medium) {
    return screenFont(base, 12, weight, true);
}

const terminal::ContractCatalog& catalogOf(const TradesOptions& options) {
    return options.catalog != nullptr ? *options.catalog : terminal::ContractCatalog::instance();
}

QTimeZone zoneOf(const TradesOptions& options) {
    return options.zone.value_or(QTimeZone::systemTimeZone());
}

// A 14-point chevron: down when open, else towards the end side.
void paintChevron(QPainter& painter, const QRectF& box, bool open, bool rtl, const QColor& colour) {
    const QPointF c = box.center();
    const double r = box.width() / 4;
    QPainterPath path;
    if (open) {
        path.moveTo(c.x() - r, c.y() - r / 2);
        path.lineTo(c.x(), c.y() + r / 2);
        path.lineTo(c.x() + r, c.y() - r / 2);
    } else {
        const double d = rtl ? -1 : 1;
        path.moveTo(c.x() - d * r / 2, c.y() - r);
        path.lineTo(c.x() + d * r / 2, c.y());
        path.lineTo(c.x() - d * r / 2, c.y() + r);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void paintFrame(QWidget& widget, const terminal::TerminalTheme& theme) {
    QPainter painter(&widget);
    paintBoardFrame(painter, widget.rect(), theme);
}

void drawText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
              const QColor& colour, Qt::Alignment align) {
    painter.setFont(font);
    painter.setPen(colour);
    // A right-to-left text cut with an ellipsis joins its last letter to it, which can set it a
    // point or two wider than measured: it is cut to that much less, and not clipped.
    const double room = text.isRightToLeft() ? box.width() - 2 : box.width();
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, room));
    painter.drawText(
        box, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip,
        shown);
}

// The table's header line: the column labels upper-cased, faint.
class TableBody final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        const auto& texts = i18n::t().journal.columns;
        const std::array<QString, 11> labels{
            QString(),    texts.closed(), texts.symbol(), texts.side(), texts.qty(), texts.entry(),
            texts.exit(), texts.gross(),  texts.fees(),   texts.net(),  QString()};
        QFont caps = screenFont(font(), 10, QFont::DemiBold);
        caps.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        QPainter painter(this);
        double x = TradesTable::kSide;
        for (std::size_t c = 0; c < labels.size(); ++c) {
            const double w = TradesTable::kColumns[c];
            const bool end = c >= 4 && c <= 9;
            QRectF box(x, 0, w, TradesTable::kHeaderHeight);
            if (layoutDirection() == Qt::RightToLeft) {
                box.moveLeft(width() - x - w);
            }
            drawText(painter, box, labels[c].toUpper(), caps,
                     terminal::argb(theme.chrome.textFaint),
                     end ? Qt::AlignTrailing : Qt::AlignLeading);
            x += w;
        }
    }
};

}  // namespace journal_trades

using journal_trades::monoFont;

int priceDecimalsOf(const terminal::ContractCatalog& catalog, const QString& symbol) {
    return catalog.decimalsOf(symbol);
}

bool hasFills(const api::TradeWire& trade) {
    return trade.fills && !trade.fills->empty();
}

TradeCells tradeCells(const api::TradeWire& trade, int decimals, const QTimeZone& zone,
                      const terminal::TerminalTheme& theme, const i18n::Fmt& viewFmt) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const bool isLong = trade.side == QStringLiteral("long");
    const double net = trade.pnl - trade.fees;
    return {.fills = hasFills(trade) ? fillCount(static_cast<std::int64_t>(trade.fills->size()))
                                     : QString(),
            .closed = clockText(trade.closedAtMs, zone),
            .symbol = trade.symbol,
            .side = sideText(trade.side),
            .sideColour = terminal::argb(isLong ? theme.chart->up : theme.chart->down),
            .qty = viewFmt.number(trade.qty, 0),
            .entry = viewFmt.number(trade.entryPrice, decimals),
            .exit = viewFmt.number(trade.exitPrice, decimals),
            .gross = fmt.signed_(trade.pnl, 2),
            .grossColour = tone(theme, trade.pnl),
            .fees = fmt.number(trade.fees, 2),
            .net = fmt.signed_(net, 2),
            .netColour = tone(theme, net)};
}

TradeCells fillCells(const api::TradeFillWire& fill, int decimals, const QTimeZone& zone,
                     const terminal::TerminalTheme& theme, const i18n::Fmt& viewFmt) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const double net = fill.pnl - fill.fees;
    return {.closed = clockText(fill.closedAtMs, zone),
            .symbol = i18n::t().journal.lot({.time = clockText(fill.openedAtMs, zone)}),
            .qty = viewFmt.number(fill.qty, 0),
            .entry = viewFmt.number(fill.entryPrice, decimals),
            .exit = viewFmt.number(fill.exitPrice, decimals),
            .gross = fmt.signed_(fill.pnl, 2),
            .grossColour = tone(theme, fill.pnl),
            .fees = fmt.number(fill.fees, 2),
            .net = fmt.signed_(net, 2),
            .netColour = tone(theme, net)};
}

// "Why?"

WhyButton::WhyButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("journal-why"));
    setFlat(true);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
    retranslate();
}

void WhyButton::retranslate() {
    const auto& texts = i18n::t().strategyTrading.journal;
    setText(texts.why());
    setToolTip(terminal::plainToolTip(texts.whyTip()));
    setAccessibleName(texts.why());
}

// The split line

SplitLine::SplitLine(QWidget* parent)
    : QWidget(parent), left_(terminal::plainLabel(this)), right_(terminal::plainLabel(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SplitLine::set(const QString& left, const QString& right, const QFont& font,
                    const QColor& leftColour, const QColor& rightColour) {
    left_->setText(left);
    right_->setText(right);
    terminal::setLabelLook(left_, font, leftColour);
    terminal::setLabelLook(right_, font, rightColour);
    updateGeometry();
    place();
}

bool SplitLine::stackedAt(int width) const {
    return left_->sizeHint().width() + kGap + right_->sizeHint().width() > width;
}

int SplitLine::heightForWidth(int width) const {
    const int high = std::max(left_->sizeHint().height(), right_->sizeHint().height());
    return stackedAt(width) ? left_->sizeHint().height() + right_->sizeHint().height() : high;
}

QSize SplitLine::sizeHint() const {
    const int wide = left_->sizeHint().width() + kGap + right_->sizeHint().width();
    return {wide, heightForWidth(wide)};
}

QSize SplitLine::minimumSizeHint() const {
    return {0, std::max(left_->sizeHint().height(), right_->sizeHint().height())};
}

void SplitLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SplitLine::place() {
    const QSize l = left_->sizeHint();
    const QSize r = right_->sizeHint();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](int x, int w) { return rtl ? width() - x - w : x; };
    if (stacked()) {
        left_->setGeometry(at(0, width()), 0, width(), l.height());
        const int rw = std::min(r.width(), width());
        right_->setGeometry(at(width() - rw, rw), l.height(), rw, r.height());
    } else {
        const int rw = r.width();
        left_->setGeometry(at(0, width() - kGap - rw), 0, width() - kGap - rw, l.height());
        right_->setGeometry(at(width() - rw, rw), 0, rw, r.height());
    }
    if (height() != heightForWidth(width())) {
        updateGeometry();
    }
}

// The table

TradesTable::TradesTable(TradesOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("journal-trades-table"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("journal-trades-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new journal_trades::TableBody(scroll_);
    body_->setAutoFillBackground(false);
    scroll_->setWidget(body_);
    place();
}

TradesTable::~TradesTable() = default;

void TradesTable::setTrades(const std::vector<api::TradeWire>& trades) {
    QHash<std::int64_t, TradeLine*> kept;
    order_.clear();
    order_.reserve(trades.size());
    bool changed = false;
    for (const api::TradeWire& trade : trades) {
        TradeLine* line = lines_.take(trade.id);
        if (line == nullptr) {
            line = new TradeLine(
                options_, [this](std::int64_t id) { toggle(id); }, body_);
            ++linesMade_;
            changed = true;
        }
        changed = line->set(trade, expanded_.contains(trade.id)) || changed;
        kept.insert(trade.id, line);
        order_.push_back(trade.id);
    }
    changed = changed || !lines_.isEmpty();
    qDeleteAll(lines_);
    lines_ = std::move(kept);
    if (changed) {
        place();
    }
}

void TradesTable::toggle(std::int64_t id) {
    if (!expanded_.remove(id)) {
        expanded_.insert(id);
    }
    if (TradeLine* line = lines_.value(id)) {
        line->set(line->trade(), expanded_.contains(id));
    }
    place();
}

void TradesTable::place() {
    int y = kHeaderHeight;
    const int wide = kWidth + 2 * kSide;
    for (const std::int64_t id : order_) {
        TradeLine* line = lines_.value(id);
        line->setGeometry(0, y, wide, line->height());
        line->show();
        y += line->height();
    }
    body_->resize(wide, y);
    const int inner = width();
    const int bar = inner < wide ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    setFixedHeight(4 + y + bar + 4);
    scroll_->setGeometry(0, 4, width(), y + bar);
}

void TradesTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TradesTable::paintEvent(QPaintEvent*) {
    journal_trades::paintFrame(*this, terminal::WindowContext::themeOf(this));
}

// A line of the table

TradeLine::TradeLine(const TradesOptions& options, std::function<void(std::int64_t)> onToggle,
                     QWidget* parent)
    : QWidget(parent), options_(options), onToggle_(std::move(onToggle)) {
    // As wide as the table's lines from the start, so its cells are placed before it is.
    setFixedWidth(TradesTable::kWidth + 2 * TradesTable::kSide);
}

bool TradeLine::set(const api::TradeWire& trade, bool expanded) {
    if (made_ && trade == trade_ && expanded == expanded_) {
        return false;
    }
    const bool heightChanges = !made_ || expanded != expanded_ || trade.fills != trade_.fills;
    made_ = true;
    trade_ = trade;
    expanded_ = expanded;
    setObjectName(hasFills(trade_) ? QStringLiteral("journal-trade-") + QString::number(trade_.id)
                                   : QString());
    setCursor(hasFills(trade_) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshTexts();
    if (heightChanges) {
        const int fills = expanded_ && trade_.fills ? static_cast<int>(trade_.fills->size()) : 0;
        setFixedHeight(TradesTable::kLineHeight + fills * TradesTable::kFillHeight);
    }
    return true;
}

QRect TradeLine::columnRect(int column, int line) const {
    int x = TradesTable::kSide;
    for (int c = 0; c < column; ++c) {
        x += TradesTable::kColumns[static_cast<std::size_t>(c)];
    }
    const int w = TradesTable::kColumns[static_cast<std::size_t>(column)];
    const int y = line == 0 ? 0 : TradesTable::kLineHeight + (line - 1) * TradesTable::kFillHeight;
    const int h = line == 0 ? TradesTable::kLineHeight : TradesTable::kFillHeight;
    QRect box(x, y, w, h);
    if (layoutDirection() == Qt::RightToLeft) {
        box.moveLeft(width() - x - w);
    }
    return box;
}

void TradeLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && made_) {
        refreshTexts();
    }
}

void TradeLine::refreshTexts() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const i18n::Fmt& viewFmt = i18n::Fmt::current();
    const QTimeZone zone = journal_trades::zoneOf(options_);
    const int decimals = priceDecimalsOf(journal_trades::catalogOf(options_), trade_.symbol);
    cells_ = tradeCells(trade_, decimals, zone, theme, viewFmt);
    fills_.clear();
    if (expanded_ && trade_.fills) {
        for (const api::TradeFillWire& fill : *trade_.fills) {
            fills_.push_back(fillCells(fill, decimals, zone, theme, viewFmt));
        }
    }
    delete symbol_;
    symbol_ = new terminal::SymbolCell(trade_.symbol,
                                       terminal::TextStyle{screenFont(font(), 12, QFont::DemiBold),
                                                           terminal::argb(theme.textPrimary())},
                                       14, this);
    symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect symbolBox = columnRect(2);
    symbol_->setGeometry(symbolBox.left(), symbolBox.top(), symbolBox.width(), symbolBox.height());
    symbol_->show();

    if (trade_.liquidation && liquidated_ == nullptr) {
        liquidated_ = new terminal::RowTag(terminal::kLiquidatedTag, this);
        liquidated_->setObjectName(QStringLiteral("journal-trade-liquidated"));
    } else if (!trade_.liquidation) {
        delete liquidated_;
        liquidated_ = nullptr;
    }
    if (liquidated_ != nullptr) {
        const QRect side = columnRect(3);
        const int sideWide =
            QFontMetrics(screenFont(font(), 12, QFont::DemiBold)).horizontalAdvance(cells_.side);
        const QSize tag = liquidated_->sizeHint();
        liquidated_->setGeometry(side.left() + sideWide + 6,
                                 side.top() + (side.height() - tag.height()) / 2, tag.width(),
                                 tag.height());
        liquidated_->show();
    }
    const bool bot = strategy::isStrategyTag(trade_.tag);
    if (bot && bot_ == nullptr) {
        bot_ = new terminal::RowTag(terminal::kBotTag, this);
        bot_->setObjectName(QStringLiteral("journal-trade-bot"));
        why_ = new WhyButton(this);
        connect(why_, &QPushButton::clicked, this, [this] {
            if (options_.onWhy) {
                options_.onWhy(trade_);
            }
        });
    } else if (!bot) {
        delete bot_;
        delete why_;
        bot_ = nullptr;
        why_ = nullptr;
    }
    if (bot_ != nullptr) {
        const QRect last = columnRect(10);
        const QSize tag = bot_->sizeHint();
        bot_->setGeometry(last.left() + 16, last.top() + (last.height() - tag.height()) / 2,
                          tag.width(), tag.height());
        bot_->show();
        const QSize button = why_->sizeHint();
        why_->setGeometry(
            last.left() + 16 + tag.width() + 4, last.top() + (last.height() - button.height()) / 2,
            std::min(button.width(), last.width() - 20 - tag.width()), button.height());
        why_->show();
    }
    update();
}

void TradeLine::paintEvent(QPaintEvent*) {
    using journal_trades::drawText;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor soft = terminal::argb(theme.textMuted());
    const QColor strong = terminal::argb(theme.textPrimary());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = Qt::AlignLeading;
    const Qt::Alignment end = Qt::AlignTrailing;
    if (hasFills(trade_)) {
        const QRect first = columnRect(0);
        journal_trades::paintChevron(painter, QRectF(first.left(), first.center().y() - 7, 14, 14),
                                     expanded_, rtl, soft);
        drawText(painter, QRectF(first).adjusted(rtl ? 0 : 18, 0, rtl ? -18 : 0, 0), cells_.fills,
                 screenFont(font(), 11, QFont::Normal), soft, start);
    }
    const QFont mono = monoFont(font());
    drawText(painter, columnRect(1), cells_.closed, mono, soft, start);
    drawText(painter, columnRect(3), cells_.side, screenFont(font(), 12, QFont::DemiBold),
             cells_.sideColour, start);
    drawText(painter, columnRect(4), cells_.qty, mono, strong, end);
    drawText(painter, columnRect(5), cells_.entry, mono, strong, end);
    drawText(painter, columnRect(6), cells_.exit, mono, strong, end);
    drawText(painter, columnRect(7), cells_.gross, mono, cells_.grossColour, end);
    drawText(painter, columnRect(8), cells_.fees, mono, soft, end);
    drawText(painter, columnRect(9), cells_.net, monoFont(font(), QFont::Bold), cells_.netColour,
             end);
    for (std::size_t i = 0; i < fills_.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        const TradeCells& fill = fills_[i];
        const QRect row = columnRect(0, line);
        painter.fillRect(QRect(0, row.top(), width(), row.height()),
                         terminal::argb(theme.chrome.sunken));
        drawText(painter, columnRect(1, line), fill.closed, mono, soft, start);
        drawText(painter, columnRect(2, line), fill.symbol, screenFont(font(), 11, QFont::Normal),
                 soft, start);
        drawText(painter, columnRect(4, line), fill.qty, mono, soft, end);
        drawText(painter, columnRect(5, line), fill.entry, mono, soft, end);
        drawText(painter, columnRect(6, line), fill.exit, mono, soft, end);
        drawText(painter, columnRect(7, line), fill.gross, mono, fill.grossColour, end);
        drawText(painter, columnRect(8, line), fill.fees, mono, soft, end);
        drawText(painter, columnRect(9, line), fill.net, mono, fill.netColour, end);
    }
}

void TradeLine::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && hasFills(trade_) &&
        event->position().y() < TradesTable::kLineHeight && onToggle_) {
        onToggle_(trade_.id);
    }
}

// The list

TradesList::TradesList(TradesOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("journal-trades-list"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

TradesList::~TradesList() = default;

void TradesList::setTrades(const std::vector<api::TradeWire>& trades) {
    QHash<std::int64_t, TradeBlock*> kept;
    std::vector<std::int64_t> order;
    for (const api::TradeWire& trade : trades) {
        TradeBlock* block = blocks_.take(trade.id);
        if (block == nullptr) {
            block = new TradeBlock(
                options_, [this](std::int64_t id) { toggle(id); }, this);
        }
        block->set(trade, expanded_.contains(trade.id), order.empty());
        kept.insert(trade.id, block);
        order.push_back(trade.id);
    }
    qDeleteAll(blocks_);
    blocks_ = std::move(kept);
    if (order != order_) {
        for (const std::int64_t id : order) {
            column_->removeWidget(blocks_.value(id));
        }
        for (const std::int64_t id : order) {
            column_->addWidget(blocks_.value(id));
        }
        order_ = std::move(order);
    }
}

void TradesList::toggle(std::int64_t id) {
    if (!expanded_.remove(id)) {
        expanded_.insert(id);
    }
    if (TradeBlock* block = blocks_.value(id)) {
        block->set(block->trade(), expanded_.contains(id), order_.front() == id);
    }
}

void TradesList::paintEvent(QPaintEvent*) {
    journal_trades::paintFrame(*this, terminal::WindowContext::themeOf(this));
}

// A block of the list

namespace journal_trades {

// The block's first line: time, symbol, side and the liquidation mark scaled down to the space
// the net amount (at most half the width) leaves.
class FirstLine final : public QWidget {
  public:
    FirstLine(TradeBlock& block, QWidget* parent) : QWidget(parent), block_(block) {
        setFixedHeight(22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    TradeBlock& block_;
};

}  // namespace journal_trades

TradeBlock::TradeBlock(const TradesOptions& options, std::function<void(std::int64_t)> onToggle,
                       QWidget* parent)
    : QWidget(parent), options_(options), onToggle_(std::move(onToggle)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 8, 12, 8);
    column_->setSpacing(0);
}

QString TradeBlock::netText() const {
    return money(trade_.pnl - trade_.fees, true);
}

QRectF TradeBlock::netRect() const {
    const QFont font = monoFont(this->font(), QFont::Bold);
    const double w = std::min<double>(QFontMetricsF(font).horizontalAdvance(netText()),
                                      firstLine_ != nullptr ? firstLine_->width() / 2.0 : 0.0);
    const double line = firstLine_ != nullptr ? firstLine_->width() : 0.0;
    return layoutDirection() == Qt::RightToLeft ? QRectF(0, 0, w, 22) : QRectF(line - w, 0, w, 22);
}

bool TradeBlock::set(const api::TradeWire& trade, bool expanded, bool first) {
    if (made_ && trade == trade_ && expanded == expanded_ && first == first_) {
        return false;
    }
    made_ = true;
    trade_ = trade;
    expanded_ = expanded;
    first_ = first;
    setObjectName(hasFills(trade_) ? QStringLiteral("journal-trade-") + QString::number(trade_.id)
                                   : QString());
    rebuild();
    return true;
}

void TradeBlock::rebuild() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().journal;
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    fillLines_.clear();
    botLine_ = nullptr;
    fillsLine_ = nullptr;
    const QColor soft = terminal::argb(theme.textMuted());
    const int decimals = priceDecimalsOf(journal_trades::catalogOf(options_), trade_.symbol);
    const i18n::Fmt& viewFmt = i18n::Fmt::current();

    firstLine_ = new journal_trades::FirstLine(*this, this);
    column_->addWidget(firstLine_);
    column_->addSpacing(2);
    size_ = new SplitLine(this);
    size_->setObjectName(QStringLiteral("journal-trade-size"));
    size_->set(sizeAt(viewFmt, decimals, trade_.qty, trade_.entryPrice, trade_.exitPrice),
               texts.feesAmount({.amount = money(trade_.fees)}), monoFont(font()), soft, soft);
    column_->addWidget(size_);
    if (strategy::isStrategyTag(trade_.tag)) {
        botLine_ = new QWidget(this);
        auto* row = new QHBoxLayout(botLine_);
        row->setContentsMargins(0, 0, 0, 0);
        auto* tag = new terminal::RowTag(terminal::kBotTag, botLine_);
        tag->setObjectName(QStringLiteral("journal-trade-bot"));
        auto* why = new WhyButton(botLine_);
        connect(why, &QPushButton::clicked, this, [this] {
            if (options_.onWhy) {
                options_.onWhy(trade_);
            }
        });
        row->addWidget(tag, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(why);
        column_->addWidget(botLine_);
    }
    if (hasFills(trade_)) {
        column_->addSpacing(4);
        fillsLine_ = new QWidget(this);
        fillsLine_->setFixedHeight(16);
        fillsLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(fillsLine_);
        row->setContentsMargins(18, 0, 0, 0);
        QLabel* label = terminal::plainLabel(fillsLine_);
        label->setText(fillCount(static_cast<std::int64_t>(trade_.fills->size())));
        terminal::setLabelLook(label, screenFont(font(), 11, QFont::Normal), soft);
        row->addWidget(label, 1);
        column_->addWidget(fillsLine_);
        if (expanded_) {
            const i18n::Fmt& fmt = i18n::Fmt::current();
            for (const api::TradeFillWire& fill : *trade_.fills) {
                column_->addSpacing(4);
                auto* line = new SplitLine(this);
                line->setContentsMargins(0, 0, 0, 0);
                const double net = fill.pnl - fill.fees;
                line->set(sizeAt(viewFmt, decimals, fill.qty, fill.entryPrice, fill.exitPrice),
                          fmt.signed_(net, 2), monoFont(font()), soft, tone(theme, net));
                auto* indent = new QWidget(this);
                auto* indentRow = new QHBoxLayout(indent);
                indentRow->setContentsMargins(18, 0, 0, 0);
                line->setParent(indent);
                indentRow->addWidget(line);
                column_->addWidget(indent);
                fillLines_.push_back(line);
            }
        }
    }
    setCursor(hasFills(trade_) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TradeBlock::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    if (!first_) {
        painter.fillRect(QRect(0, 0, width(), 1), terminal::argb(theme.chrome.border));
    }
    if (fillsLine_ != nullptr) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect row = fillsLine_->geometry();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double x = rtl ? row.right() - 14 : row.left();
        journal_trades::paintChevron(painter, QRectF(x, row.center().y() - 7, 14, 14), expanded_,
                                     rtl, terminal::argb(theme.textMuted()));
    }
}

void TradeBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && hasFills(trade_) && onToggle_) {
        onToggle_(trade_.id);
    }
}

void journal_trades::FirstLine::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const api::TradeWire& trade = block_.trade();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor soft = terminal::argb(theme.textMuted());
    const QRectF netBox = block_.netRect();
    // The net amount, scaled down into at most half the line.
    QFont net = monoFont(font(), QFont::Bold);
    const double netWide = QFontMetricsF(net).horizontalAdvance(block_.netText());
    if (netWide > netBox.width() && netWide > 0) {
        net.setPixelSize(std::max(1, static_cast<int>(12 * netBox.width() / netWide)));
    }
    painter.setFont(net);
    painter.setPen(tone(theme, trade.pnl - trade.fees));
    painter.drawText(netBox, Qt::AlignTrailing | Qt::AlignVCenter, block_.netText());

    // The start: drawn at its own size, then scaled down (never up) to the space left.
    const QString time = clockText(trade.closedAtMs, zoneOf(block_.options()), false);
    const QFont mono = monoFont(font());
    const QFont sideFont = screenFont(font(), 12, QFont::DemiBold);
    const terminal::TextStyle symbolStyle{screenFont(font(), 12, QFont::DemiBold),
                                          terminal::argb(theme.textPrimary())};
    const double timeWide = QFontMetricsF(mono).horizontalAdvance(time);
    const double symbolWide = 14 * (1 + terminal::SymbolCell::kGapRatio) +
                              QFontMetricsF(symbolStyle.font).horizontalAdvance(trade.symbol);
    const QString side = sideText(trade.side);
    const double sideWide = QFontMetricsF(sideFont).horizontalAdvance(side);
    const QString liq = trade.liquidation ? i18n::t().trades.liquidatedTag() : QString();
    const double liqWide = trade.liquidation ? 6 + terminal::rowTagSize(liq).width() : 0;
    const double natural = timeWide + 8 + symbolWide + 8 + sideWide + liqWide;
    const double room = std::max(1.0, width() - netBox.width() - 12);
    const double scale = std::min(1.0, room / natural);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.translate(0, height() / 2.0);
    painter.scale(scale, scale);
    const auto span = [&](double x, double w) { return QRectF(x, -11, w, 22); };
    const auto text = [&](const QRectF& box, const QString& value, const QFont& f,
                          const QColor& c) {
        painter.save();
        if (rtl) {  // the texts themselves are not mirrored
            painter.translate(box.center().x(), 0);
            painter.scale(-1, 1);
            painter.translate(-box.center().x(), 0);
        }
        painter.setFont(f);
        painter.setPen(c);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, value);
        painter.restore();
    };
    double x = 0;
    text(span(x, timeWide), time, mono, soft);
    x += timeWide + 8;
    painter.save();
    if (rtl) {
        painter.translate(x + symbolWide / 2, 0);
        painter.scale(-1, 1);
        painter.translate(-(x + symbolWide / 2), 0);
    }
    terminal::SymbolCell::paint(painter, span(x, symbolWide), trade.symbol, symbolStyle, 14,
                                terminal::SymbolIconLook::of(theme));
    painter.restore();
    x += symbolWide + 8;
    text(
        span(x, sideWide), side, sideFont,
        terminal::argb(trade.side == QStringLiteral("long") ? theme.chart->up : theme.chart->down));
    x += sideWide;
    if (trade.liquidation) {
        const QSizeF tag = terminal::rowTagSize(liq);
        painter.save();
        if (rtl) {
            painter.translate(x + 6 + tag.width() / 2, 0);
            painter.scale(-1, 1);
            painter.translate(-(x + 6 + tag.width() / 2), 0);
        }
        terminal::paintRowTag(painter, QPointF(x + 6, -tag.height() / 2), liq,
                              terminal::argb(theme.chart->down));
        painter.restore();
    }
}

}  // namespace pm::app::screens::journal
