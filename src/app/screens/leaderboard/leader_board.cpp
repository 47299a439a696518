#include "app/screens/leaderboard/leader_board.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::screens {

namespace leader_board {

constexpr int kSide = 16;
constexpr int kRankCell = 40;
constexpr int kMinTrader = 180;
constexpr std::array<int, 5> kFigureCells{64, 72, 112, 88, 112};
constexpr int kWideAvatar = 26;
constexpr int kNarrowAvatar = 28;
constexpr int kNarrowSide = 12;
constexpr int kNarrowRankCell = 32;

// The summary's parts (between its middle dots) from the start, as many as fit whole: a figure is
// never cut; only a first part too long for the row is cut with an ellipsis.
QString fittedSummary(const QString& summary, const QFontMetricsF& metrics, double width) {
    QString shown = summary;
    while (metrics.horizontalAdvance(shown) > width) {
        const qsizetype dot = shown.lastIndexOf(QChar(0x00B7));
        if (dot <= 0) {
            return metrics.elidedText(shown, Qt::ElideRight, width);
        }
        shown = shown.left(dot).trimmed();
    }
    return shown;
}

QFont figureFont(const QFont& base, bool bold) {
    QFont font = base;
    font.setFamily(terminal::kNumberFontFamily);
    font.setPixelSize(13);
    font.setWeight(bold ? QFont::Bold : QFont::Medium);
    return font;
}

QFont textFont(const QFont& base, int size, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont headerFont(const QFont& base) {
    QFont font = textFont(base, 10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// The figure columns' widths: the design's, or what a longer header needs to read whole, taken
// from the trader's column.
struct FigureCells {
    std::array<double, 5> widths{};
    double total = 0;
};

FigureCells figureCells(const QFont& base) {
    const auto& texts = i18n::t().ranks.column;
    const std::array<QString, 5> labels{texts.trades(), texts.winRate(), texts.gross(),
                                        texts.fees(), texts.net()};
    const QFontMetricsF metrics(headerFont(base));
    FigureCells cells;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        cells.widths[i] = std::max<double>(
            kFigureCells[i], std::ceil(metrics.horizontalAdvance(labels[i].toUpper()) + 8));
        cells.total += cells.widths[i];
    }
    return cells;
}

QColor alpha(std::uint32_t colour, double opacity) {
    QColor c = terminal::argb(colour);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// A rectangle measured from the start edge, mirrored in right-to-left layouts.
QRectF startRect(const QWidget& widget, double x, double y, double w, double h) {
    if (widget.layoutDirection() == Qt::RightToLeft) {
        return {widget.width() - x - w, y, w, h};
    }
    return {x, y, w, h};
}

Qt::Alignment endAlign(const QWidget& widget) {
    return (widget.layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight) |
           Qt::AlignAbsolute | Qt::AlignVCenter;
}

Qt::Alignment startAlign(const QWidget& widget) {
    return (widget.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
           Qt::AlignAbsolute | Qt::AlignVCenter;
}

void drawFigure(QPainter& painter, const QFont& base, const LeaderFigure& figure, const QRectF& box,
                Qt::Alignment align) {
    painter.setFont(figureFont(base, figure.bold));
    painter.setPen(terminal::argb(figure.colour));
    painter.drawText(box, align | Qt::TextSingleLine, figure.text);
}

// The header line of the table, wide or narrow.
class HeaderItem final : public QWidget {
  public:
    HeaderItem(bool narrow, const int* traderCell, QWidget* parent)
        : QWidget(parent), narrow_(narrow), traderCell_(traderCell) {
        setObjectName(QStringLiteral("leader-header"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        const auto& texts = i18n::t().ranks.column;
        QPainter painter(this);
        painter.setFont(headerFont(font()));
        painter.setPen(terminal::argb(theme.chrome.textFaint));
        const double h = height();
        const auto draw = [&](const QRectF& box, const QString& text, Qt::Alignment align) {
            painter.drawText(box, align | Qt::TextSingleLine, text.toUpper());
        };
        if (narrow_) {
            const double inner = width() - 2 * kNarrowSide;
            draw(startRect(*this, kNarrowSide, 0, kNarrowRankCell, h), QStringLiteral("#"),
                 startAlign(*this));
            draw(startRect(*this, kNarrowSide + kNarrowRankCell, 0, inner - kNarrowRankCell, h),
                 texts.trader(), startAlign(*this));
            draw(startRect(*this, kNarrowSide, 0, inner, h), texts.net(), endAlign(*this));
            return;
        }
        draw(startRect(*this, kSide, 0, kRankCell, h), QStringLiteral("#"), startAlign(*this));
        draw(startRect(*this, kSide + kRankCell, 0, *traderCell_, h), texts.trader(),
             startAlign(*this));
        const std::array<QString, 5> labels{texts.trades(), texts.winRate(), texts.gross(),
                                            texts.fees(), texts.net()};
        const FigureCells cells = figureCells(font());
        double x = width() - kSide - cells.total;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            draw(startRect(*this, x, 0, cells.widths[i], h), labels[i], endAlign(*this));
            x += cells.widths[i];
        }
    }

  private:
    bool narrow_;
    const int* traderCell_;
};

// "···" where ranks were left out.
class GapItem final : public QWidget {
  public:
    explicit GapItem(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("leader-gap"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(textFont(font(), 12, QFont::Normal));
        painter.setPen(terminal::argb(terminal::WindowContext::themeOf(this).textMuted()));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("···"));
    }
};

// The rows' surface: draws the dividers between its items.
class TableArea final : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<int> dividers;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = terminal::argb(terminal::WindowContext::themeOf(this).chrome.divider);
        for (const int y : dividers) {
            painter.fillRect(QRect(0, y, width(), 1), colour);
        }
    }
};

// The table's frame, drawn over its rows so they may run to its edges.
class BorderItem final : public QWidget {
  public:
    explicit BorderItem(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // What lies outside the rounded frame takes the colour behind the table.
        paintBoardFrame(
            painter, rect(), terminal::WindowContext::themeOf(this),
            {.fill = false, .border = true, .outside = palette().color(QPalette::Window)});
    }
};

}  // namespace leader_board

// ---- one row ----

LeaderLine::LeaderLine(api::LeaderRow row, bool narrow, shell::HandleAvatar::Options avatar,
                       std::function<void(const api::LeaderRow&)> onOpen, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), narrow_(narrow), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("leader-row-") + row_.userId);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(row_.handle);
    texts_ = leaderRowTexts(row_, terminal::WindowContext::themeOf(this));
    avatar_ = new shell::HandleAvatar(
        row_.handle, row_.github, std::nullopt,
        narrow ? leader_board::kNarrowAvatar : leader_board::kWideAvatar, avatar, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int LeaderLine::traderWidth() const {
    const QFontMetricsF metrics(leader_board::textFont(font(), 13, QFont::DemiBold));
    const double width =
        leader_board::kWideAvatar + 10 + metrics.horizontalAdvance(texts_.handle) + chipRoom();
    return static_cast<int>(std::ceil(width));
}

double LeaderLine::chipRoom() const {
    if (!row_.you) {
        return 0;
    }
    const QFontMetricsF chip(leader_board::textFont(font(), 10, QFont::DemiBold));
    return 8 + chip.horizontalAdvance(i18n::t().ranks.you()) + 12;
}

void LeaderLine::setTraderCell(int width) {
    traderCell_ = width;
    update();
}

void LeaderLine::placeAvatar() {
    const int size = static_cast<int>(avatar_->avatarSize());
    const double x = narrow_ ? leader_board::kNarrowSide + leader_board::kNarrowRankCell
                             : leader_board::kSide + leader_board::kRankCell;
    const QRectF box = leader_board::startRect(*this, x, (height() - size) / 2.0, size, size);
    avatar_->setGeometry(box.toRect());
}

void LeaderLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAvatar();
}

void LeaderLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeAvatar();
    }
}

void LeaderLine::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onOpen_) {
        onOpen_(row_);
    }
}

QRectF LeaderLine::paintChip(QPainter& painter, QPointF at, double lineHeight,
                             const terminal::TerminalTheme& theme) {
    const QFont chipFont = leader_board::textFont(font(), 10, QFont::DemiBold);
    const QString label = i18n::t().ranks.you();
    const double w = QFontMetricsF(chipFont).horizontalAdvance(label) + 12;
    const double h = 16;
    const QRectF chip = leader_board::startRect(*this, at.x(), at.y() + (lineHeight - h) / 2, w, h);
    const double radius = theme.radii().md;
    painter.setPen(Qt::NoPen);
    painter.setBrush(leader_board::alpha(theme.chrome.accent, 0.18));
    painter.drawRoundedRect(chip, radius, radius);
    painter.setFont(chipFont);
    painter.setPen(terminal::argb(theme.chrome.accent));
    painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, label);
    return chip;
}

void LeaderLine::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    texts_ = leaderRowTexts(row_, theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (row_.you) {
        painter.fillRect(rect(), leader_board::alpha(theme.chrome.accent, 0.10));
    }
    if (narrow_) {
        paintNarrow(painter, theme);
    } else {
        paintWide(painter, theme);
    }
}

void LeaderLine::paintWide(QPainter& painter, const terminal::TerminalTheme& theme) {
    using namespace leader_board;
    const double h = height();
    drawFigure(painter, font(), texts_.rank, startRect(*this, kSide, 0, kRankCell, h),
               startAlign(*this));
    const double handleX = kSide + kRankCell + kWideAvatar + 10;
    const QFont handleFont = textFont(font(), 13, QFont::DemiBold);
    const QFontMetricsF metrics(handleFont);
    // The room the column's width was taken for: the handle whole beside its chip.
    const double room = std::max(0.0, traderCell_ - (kWideAvatar + 10.0) - chipRoom());
    const QString handle = metrics.elidedText(texts_.handle, Qt::ElideRight, room);
    const double handleWidth = metrics.horizontalAdvance(handle);
    painter.setFont(handleFont);
    painter.setPen(terminal::argb(theme.textPrimary()));
    painter.drawText(startRect(*this, handleX, 0, handleWidth + 1, h),
                     startAlign(*this) | Qt::TextSingleLine, handle);
    if (row_.you) {
        paintChip(painter, QPointF(handleX + handleWidth + 8, 0), h, theme);
    }
    const std::array<const LeaderFigure*, 5> figures{&texts_.trades, &texts_.winRate, &texts_.gross,
                                                     &texts_.fees, &texts_.net};
    const FigureCells cells = figureCells(font());
    double x = width() - kSide - cells.total;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        drawFigure(painter, font(), *figures[i], startRect(*this, x, 0, cells.widths[i], h),
                   endAlign(*this));
        x += cells.widths[i];
    }
}

void LeaderLine::paintNarrow(QPainter& painter, const terminal::TerminalTheme& theme) {
    using namespace leader_board;
    // The rank, scaled down to fit its cell.
    const QFont rankFont = figureFont(font(), texts_.rank.bold);
    const double rankWidth = QFontMetricsF(rankFont).horizontalAdvance(texts_.rank.text);
    const QRectF rankCell = startRect(*this, kNarrowSide, 0, kNarrowRankCell, height());
    painter.save();
    const double scale = rankWidth > kNarrowRankCell - 2 ? (kNarrowRankCell - 2) / rankWidth : 1.0;
    painter.translate(rankCell.center());
    painter.scale(scale, scale);
    drawFigure(painter, font(), texts_.rank,
               QRectF(-rankCell.width() / 2 / scale, -rankCell.height() / 2,
                      rankCell.width() / scale, rankCell.height()),
               startAlign(*this));
    painter.restore();

    const double blockX = kNarrowSide + kNarrowRankCell + kNarrowAvatar + 10;
    const double block = std::max(0.0, width() - kNarrowSide - blockX);
    const double firstTop = 8;
    const double firstHeight = 20;
    // The net at the end, at most half the block, scaled down to fit.
    const QFont netFont = figureFont(font(), true);
    const double netWidth = QFontMetricsF(netFont).horizontalAdvance(texts_.net.text);
    const double netRoom = block / 2;
    const double netScale = netWidth > netRoom && netWidth > 0 ? netRoom / netWidth : 1.0;
    const double netShown = netWidth * netScale;
    const QRectF netBox =
        startRect(*this, blockX + block - netShown, firstTop, netShown, firstHeight);
    painter.save();
    painter.translate(netBox.center());
    painter.scale(netScale, netScale);
    drawFigure(painter, font(), texts_.net,
               QRectF(-netWidth / 2 - 1, -firstHeight / 2 / netScale, netWidth + 2,
                      firstHeight / netScale),
               Qt::AlignCenter);
    painter.restore();

    const QFont handleFont = textFont(font(), 13, QFont::DemiBold);
    const QFontMetricsF metrics(handleFont);
    const double chipRoom = row_.you ? 6 +
                                           QFontMetricsF(textFont(font(), 10, QFont::DemiBold))
                                               .horizontalAdvance(i18n::t().ranks.you()) +
                                           12
                                     : 0;
    const double handleRoom = std::max(0.0, block - netShown - 10 - chipRoom);
    const QString handle = metrics.elidedText(texts_.handle, Qt::ElideRight, handleRoom);
    const double handleWidth = metrics.horizontalAdvance(handle);
    painter.setFont(handleFont);
    painter.setPen(terminal::argb(theme.textPrimary()));
    painter.drawText(startRect(*this, blockX, firstTop, handleWidth + 1, firstHeight),
                     startAlign(*this) | Qt::TextSingleLine, handle);
    if (row_.you) {
        paintChip(painter, QPointF(blockX + handleWidth + 6, firstTop), firstHeight, theme);
    }
    const QFont summaryFont = textFont(font(), 12, QFont::Normal);
    painter.setFont(summaryFont);
    painter.setPen(terminal::argb(theme.textMuted()));
    const QString summary = fittedSummary(texts_.summary, QFontMetricsF(summaryFont), block);
    painter.drawText(startRect(*this, blockX, firstTop + firstHeight + 2, block, 18),
                     startAlign(*this) | Qt::TextSingleLine, summary);
}

// ---- the table ----

LeaderBoard::LeaderBoard(std::vector<api::LeaderRow> rows, shell::HandleAvatar::Options avatar,
                         std::function<void(const api::LeaderRow&)> onOpen, QWidget* parent)
    : QWidget(parent),
      rows_(std::move(rows)),
      avatar_(std::move(avatar)),
      onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("leader-board"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("leader-board-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    border_ = new leader_board::BorderItem(this);
    rebuild(false);
}

void LeaderBoard::setRows(std::vector<api::LeaderRow> rows) {
    const int scrolled = scroll_->horizontalScrollBar()->value();
    rows_ = std::move(rows);
    rebuild(width() < kTableWidth);
    scroll_->horizontalScrollBar()->setValue(scrolled);
}

int LeaderBoard::gapLines() const {
    int gaps = 0;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        gaps += leaderGapBetween(rows_[i - 1], rows_[i]) ? 1 : 0;
    }
    return gaps;
}

int LeaderBoard::contentHeight(bool narrow) const {
    const int rows = static_cast<int>(rows_.size());
    const int items = 1 + rows + gapLines();
    return (narrow ? kNarrowHeaderHeight : kHeaderHeight) +
           rows * (narrow ? LeaderLine::kNarrowHeight : LeaderLine::kWideHeight) +
           gapLines() * kGapHeight + (items - 1);
}

int LeaderBoard::tableWidth() const {
    int trader = leader_board::kMinTrader;
    for (const auto* line : lines_) {
        trader = std::max(trader, line->traderWidth());
    }
    const int wanted = 2 * leader_board::kSide + leader_board::kRankCell + trader +
                       static_cast<int>(std::ceil(leader_board::figureCells(font()).total));
    return std::max(wanted, width());
}

int LeaderBoard::heightForWidth(int width) const {
    const bool narrow = width < kTableWidth;
    int height = contentHeight(narrow);
    if (!narrow && tableWidth() > width) {
        height += scroll_->horizontalScrollBar()->sizeHint().height();
    }
    return height;
}

QSize LeaderBoard::sizeHint() const {
    return {kTableWidth, heightForWidth(width() > 0 ? width() : kTableWidth)};
}

void LeaderBoard::rebuild(bool narrow) {
    narrow_ = narrow;
    built_ = true;
    delete table_;
    lines_.clear();
    items_.clear();
    auto* area = new leader_board::TableArea();
    table_ = area;
    items_.push_back(new leader_board::HeaderItem(narrow, &traderCells_, table_));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0 && leaderGapBetween(rows_[i - 1], rows_[i])) {
            items_.push_back(new leader_board::GapItem(table_));
        }
        auto* line = new LeaderLine(rows_[i], narrow, avatar_, onOpen_, table_);
        lines_.push_back(line);
        items_.push_back(line);
    }
    scroll_->setWidget(table_);
    table_->setAutoFillBackground(false);  // the board's frame shows through
    updateGeometry();                      // the rows' height follows the form
    place();
}

void LeaderBoard::place() {
    const bool narrow = width() < kTableWidth;
    if (!built_ || narrow != narrow_) {
        rebuild(narrow);
        return;
    }
    scroll_->setGeometry(rect());
    border_->setGeometry(rect());
    border_->raise();
    int trader = leader_board::kMinTrader;
    for (auto* line : lines_) {
        trader = std::max(trader, line->traderWidth());
    }
    traderCells_ = trader;
    const int w = narrow_ ? width() : tableWidth();
    auto* area = static_cast<leader_board::TableArea*>(table_);
    area->dividers.clear();
    int y = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) {
            area->dividers.push_back(y);
            y += 1;
        }
        QWidget* item = items_[i];
        const int h = i == 0 ? (narrow_ ? kNarrowHeaderHeight : kHeaderHeight)
                      : qobject_cast<LeaderLine*>(item) != nullptr
                          ? (narrow_ ? LeaderLine::kNarrowHeight : LeaderLine::kWideHeight)
                          : kGapHeight;
        item->setGeometry(0, y, w, h);
        if (auto* line = qobject_cast<LeaderLine*>(item)) {
            line->setTraderCell(trader);
        }
        y += h;
    }
    table_->resize(w, y);
    area->update();
    // The height follows the form and the rows; the width is the layout's.
    const int height = heightForWidth(width());
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

void LeaderBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void LeaderBoard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The border is drawn over the rows, by the border item.
    paintBoardFrame(painter, rect(), terminal::WindowContext::themeOf(this),
                    {.fill = true, .border = false});
}

void paintBoardFrame(QPainter& painter, const QRect& bounds, const terminal::TerminalTheme& theme,
                     BoardFrameParts parts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme.radii().lg;
    const QRectF frame = QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath inside;
    inside.addRoundedRect(frame, radius, radius);
    if (parts.outside) {
        QPainterPath outside;
        outside.addRect(QRectF(bounds));
        painter.fillPath(outside.subtracted(inside), *parts.outside);
    }
    painter.setBrush(parts.fill ? QBrush(terminal::argb(theme.chrome.background)) : QBrush());
    painter.setPen(parts.border ? QPen(terminal::argb(theme.chrome.border), 1) : QPen(Qt::NoPen));
    painter.drawPath(inside);
    painter.restore();
}

void BoardFrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBoardFrame(painter, rect(), terminal::WindowContext::themeOf(this));
}

}  // namespace pm::app::screens
