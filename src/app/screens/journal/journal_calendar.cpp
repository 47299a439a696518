#include "app/screens/journal/journal_calendar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/journal/journal_figures.h"
#include "app/screens/leaderboard/leader_board.h"
#include "app/screens/screen_frame.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::screens::journal {

namespace journal_calendar {

QFont capsFont(const QFont& base) {
    QFont font = screenFont(base, 10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// Draws one line of text in the box, scaled down (never up) to the box's width.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, QFont font,
                const QColor& colour, Qt::Alignment align) {
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > box.width() && wide > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * box.width() / wide)));
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, static_cast<int>(align) | Qt::TextSingleLine, text);
}

QColor mixed(const QColor& a, const QColor& b, double t) {
    const auto at = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(static_cast<float>(at(a.redF(), b.redF())),
                            static_cast<float>(at(a.greenF(), b.greenF())),
                            static_cast<float>(at(a.blueF(), b.blueF())),
                            static_cast<float>(at(a.alphaF(), b.alphaF())));
}

}  // namespace journal_calendar

JournalCalendar::JournalCalendar(std::function<void(std::int64_t)> onSelect, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("journal-calendar"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

JournalCalendar::~JournalCalendar() = default;

void JournalCalendar::set(const CalendarInput& input, bool compact) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    std::vector<QColor> shown;
    for (const CalendarCell& cell : grid_.cells) {
        shown.push_back(shownFill(cell.key));
    }
    const bool relayout = compact != compact_;
    compact_ = compact;
    grid_ = calendarGrid(input, theme);
    headers_ = weekdayHeaders(i18n::Fmt::current());
    to_.clear();
    for (const CalendarCell& cell : grid_.cells) {
        to_.push_back(cell.fill);
    }
    // Each place of the grid fades from what it showed to its new fill.
    from_ = to_;
    bool changed = false;
    for (std::size_t i = 0; i < from_.size() && i < shown.size(); ++i) {
        from_[i] = shown[i];
        changed = changed || shown[i] != to_[i];
    }
    fade_->stop();
    if (changed) {
        fade_->start();
    }

    // The bot lines of the desktop's day cells, keyed by day.
    const auto& texts = i18n::t().strategyTrading.journal;
    QHash<std::int64_t, QLabel*> kept;
    for (const CalendarCell& cell : grid_.cells) {
        if (compact_ || !cell.botLine) {
            continue;
        }
        QLabel* label = botLines_.take(cell.key);
        if (label == nullptr) {
            label = terminal::plainLabel(this);
            label->setObjectName(QStringLiteral("journal-day-bot-") + QString::number(cell.key));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        label->setText(texts.bot({.amount = money(*cell.botLine, true)}));
        terminal::setLabelLook(label, screenFont(font(), 10, QFont::Normal),
                               terminal::argb(theme.chrome.accent));
        label->show();
        kept.insert(cell.key, label);
    }
    qDeleteAll(botLines_);
    botLines_ = kept;
    if (relayout) {
        updateGeometry();
    }
    placeBotLines();
    updateGeometry();
    update();
}

QMargins JournalCalendar::frame() const {
    return compact_ ? QMargins(4, 2, 4, 4) : QMargins(8, 4, 8, 8);
}

int JournalCalendar::headerHeight() const {
    return 8 + QFontMetrics(journal_calendar::capsFont(font())).height() + 8;
}

int JournalCalendar::heightForWidth(int) const {
    const QMargins m = frame();
    return m.top() + headerHeight() + grid_.weeks * (cellHeight() + 2 * spacing()) + m.bottom();
}

QSize JournalCalendar::sizeHint() const {
    return {columns() * 60, heightForWidth(columns() * 60)};
}

QSize JournalCalendar::minimumSizeHint() const {
    return {columns() * 24, heightForWidth(columns() * 24)};
}

QRectF JournalCalendar::columnBox(int row, int column) const {
    const QMargins m = frame();
    const double inner = width() - m.left() - m.right();
    const double columnWidth = inner / columns();
    const int visual = layoutDirection() == Qt::RightToLeft ? columns() - 1 - column : column;
    const double top = m.top() + headerHeight() + row * (cellHeight() + 2.0 * spacing());
    return QRectF(m.left() + visual * columnWidth, top, columnWidth, cellHeight() + 2.0 * spacing())
        .adjusted(spacing(), spacing(), -spacing(), -spacing());
}

QRect JournalCalendar::cellRect(std::int64_t key) const {
    for (std::size_t i = 0; i < grid_.cells.size(); ++i) {
        if (grid_.cells[i].key == key) {
            return columnBox(static_cast<int>(i / 7), static_cast<int>(i % 7)).toAlignedRect();
        }
    }
    return {};
}

QRect JournalCalendar::weekRect(int week) const {
    return compact_ ? QRect() : columnBox(week, 7).toAlignedRect();
}

QColor JournalCalendar::shownFill(std::int64_t key) const {
    for (std::size_t i = 0; i < grid_.cells.size(); ++i) {
        if (grid_.cells[i].key == key && i < to_.size()) {
            if (fade_->state() != QAbstractAnimation::Running || i >= from_.size()) {
                return to_[i];
            }
            return journal_calendar::mixed(from_[i], to_[i], fade_->currentValue().toDouble());
        }
    }
    return {};
}

void JournalCalendar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBotLines();
}

void JournalCalendar::placeBotLines() {
    for (auto it = botLines_.cbegin(); it != botLines_.cend(); ++it) {
        const QRect box = cellRect(it.key()).marginsRemoved(QMargins(6, 6, 6, 6));
        const int high = it.value()->sizeHint().height();
        it.value()->setGeometry(box.left(), box.bottom() - high + 1, box.width(), high);
    }
}

void JournalCalendar::paintEvent(QPaintEvent*) {
    using journal_calendar::drawFitted;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double large = theme.radii().lg;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), large, large);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(terminal::argb(theme.chrome.background));
    painter.drawPath(outline);
    painter.setClipPath(outline);

    const QMargins m = frame();
    const double columnWidth = (width() - m.left() - m.right()) / static_cast<double>(columns());
    const QFont caps = journal_calendar::capsFont(font());
    const QColor faint = terminal::argb(theme.chrome.textFaint);
    for (int j = 0; j < columns(); ++j) {
        const QString text = j < 7 ? headers_.value(j) : i18n::t().journal.week();
        const int visual = layoutDirection() == Qt::RightToLeft ? columns() - 1 - j : j;
        const QRectF box(m.left() + visual * columnWidth, m.top(), columnWidth, headerHeight());
        drawFitted(painter, box.adjusted(2, 0, -2, 0), text.toUpper(), caps, faint,
                   Qt::AlignCenter);
    }
    for (std::size_t i = 0; i < grid_.cells.size(); ++i) {
        const CalendarCell& cell = grid_.cells[i];
        paintCell(painter, cell, columnBox(static_cast<int>(i / 7), static_cast<int>(i % 7)),
                  shownFill(cell.key));
    }
    if (compact_) {
        return;
    }
    for (int week = 0; week < grid_.weeks; ++week) {
        const auto& sum = grid_.weekSums[static_cast<std::size_t>(week)];
        if (!sum) {
            continue;
        }
        drawFitted(painter, columnBox(week, 7).adjusted(6, 6, -6, -6), money(*sum, true),
                   screenFont(font(), 12, QFont::DemiBold, true), tone(theme, *sum),
                   Qt::AlignTrailing | Qt::AlignVCenter);
    }
}

void JournalCalendar::paintCell(QPainter& painter, const CalendarCell& cell, const QRectF& box,
                                const QColor& fill) {
    using journal_calendar::drawFitted;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const double medium = theme.radii().md;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, medium, medium);
    if (cell.border.alpha() > 0) {
        const double half = cell.borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(cell.border, cell.borderWidth));
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), medium, medium);
    }
    const QRectF inner = box.adjusted(padding(), padding(), -padding(), -padding());
    QColor number = terminal::argb(theme.textPrimary());
    if (!cell.inMonth || cell.future) {
        number = terminal::argb(theme.textMuted());
        number.setAlphaF(number.alphaF() * 0.5);
    }
    const Qt::Alignment start = Qt::AlignLeading | Qt::AlignTop;
    drawFitted(painter, inner, QString::number(cell.dayOfMonth),
               screenFont(font(), 11, QFont::DemiBold), number, start);
    if (!cell.value) {
        return;
    }
    // The figures sit at the bottom start: the value, then on the desktop the trade count and
    // the bot line (a label of its own).
    double bottom = inner.bottom();
    if (!compact_ && cell.botLine) {
        bottom -= 13;
    }
    if (!compact_ && cell.trades) {
        const QRectF line(inner.left(), bottom - 13, inner.width(), 13);
        drawFitted(painter, line, tradeCount(*cell.trades), screenFont(font(), 10, QFont::Normal),
                   terminal::argb(theme.textMuted()), Qt::AlignLeading | Qt::AlignBottom);
        bottom -= 13;
    }
    const QString value = compact_ ? shortMoney(*cell.value) : money(*cell.value, true);
    const QRectF line(inner.left(), bottom - 17, inner.width(), 17);
    drawFitted(painter, line, value, screenFont(font(), 13, QFont::Bold, true),
               tone(theme, *cell.value, compact_ ? kShortMoneyDecimals : 2),
               Qt::AlignLeading | Qt::AlignBottom);
}

void JournalCalendar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    for (std::size_t i = 0; i < grid_.cells.size(); ++i) {
        const CalendarCell& cell = grid_.cells[i];
        if (columnBox(static_cast<int>(i / 7), static_cast<int>(i % 7)).contains(at)) {
            if (cell.tappable() && onSelect_) {
                onSelect_(cell.key);
            }
            return;
        }
    }
}

MonthSummary::MonthSummary(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("journal-summary"));
    new terminal::FlowLayout(this, 10, 10);
    layout()->setContentsMargins(0, 0, 0, 0);
}

void MonthSummary::set(const std::vector<SummaryStat>& stats) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    while (boxes_.size() < stats.size()) {
        auto* box = new BoardFrameBox(this);
        box->setObjectName(QStringLiteral("journal-stat-%1").arg(boxes_.size()));
        box->setMinimumWidth(120);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        labels_.push_back(terminal::plainLabel(box));
        values_.push_back(terminal::plainLabel(box));
        column->addWidget(labels_.back());
        column->addWidget(values_.back());
        boxes_.push_back(box);
        layout()->addWidget(box);
    }
    for (std::size_t i = 0; i < stats.size(); ++i) {
        labels_[i]->setText(stats[i].label.toUpper());
        QFont caps = journal_calendar::capsFont(font());
        terminal::setLabelLook(labels_[i], caps, terminal::argb(theme.chrome.textFaint));
        values_[i]->setText(stats[i].value);
        terminal::setLabelLook(values_[i], screenFont(font(), 15, QFont::Bold, true),
                               stats[i].colour.value_or(terminal::argb(theme.textPrimary())));
    }
    updateGeometry();
}

}  // namespace pm::app::screens::journal
