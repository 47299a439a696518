#include "app/strategy/assistant/ui/chat_chips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/i18n/translations.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

namespace {

constexpr int kChatChipLabelPixels = 11;
constexpr int kChatChipSpacing = 6;
constexpr int kChatChipMarginX = 8;
constexpr int kChatChipMarginY = 4;
// How far a press moves before it drags the row instead of pressing its chip.
constexpr int kDragSlop = 6;
// How far a drag goes for each chip it moves the row by.
constexpr int kDragStep = 40;
// One notch of a wheel.
constexpr int kWheelStep = 120;
constexpr int kArrowWidth = 22;
constexpr int kArrowIcon = 14;
constexpr char16_t kChevronLeftGlyph = 0xE06E;
constexpr char16_t kChevronRightGlyph = 0xE06F;

// Where each chip ends, from the row's leading edge.
std::vector<int> chipEnds(std::span<const int> widths, const ChipRowMetrics& metrics) {
    std::vector<int> ends;
    ends.reserve(widths.size());
    int x = metrics.margin;
    for (const int width : widths) {
        ends.push_back(x + width);
        x += width + metrics.spacing;
    }
    return ends;
}

int chipStart(std::span<const int> widths, const std::vector<int>& ends, int index) {
    return ends[static_cast<std::size_t>(index)] - widths[static_cast<std::size_t>(index)];
}

// The window from `first` as it stands, without moving its start.
ChipWindow windowFrom(std::span<const int> widths, const std::vector<int>& ends, int first,
                      int room, const ChipRowMetrics& metrics) {
    const int count = static_cast<int>(widths.size());
    const int rowEnd = ends.back() + metrics.margin;
    ChipWindow window{.first = first, .earlier = first > 0};
    window.lead = window.earlier ? metrics.arrow : 0;
    // After an arrow, the first chip keeps a chip's spacing from it.
    window.offset = window.earlier ? chipStart(widths, ends, first) - metrics.spacing : 0;
    if (rowEnd - window.offset <= room - window.lead) {
        window.last = count - 1;
        window.span = rowEnd - window.offset;
        return window;
    }
    const int chipRoom = room - window.lead - metrics.arrow;
    window.last = first;
    for (int i = first + 1; i < count; ++i) {
        if (ends[static_cast<std::size_t>(i)] + metrics.spacing - window.offset > chipRoom) {
            break;
        }
        window.last = i;
    }
    if (window.last == count - 1) {
        // No chip waits beyond: the last one needs no arrow after it.
        window.span = std::max(0, room - window.lead);
        return window;
    }
    window.later = true;
    window.span = std::max(
        0, std::min(ends[static_cast<std::size_t>(window.last)] + metrics.spacing - window.offset,
                    chipRoom));
    return window;
}

// A line of a label as wide as its widest line.
int widestLine(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

}  // namespace

QString chipLabelIn(const QString& label, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(label) <= room) {
        return label;
    }
    const QStringList words = label.split(u' ');
    QString best = label;
    int bestWidth = metrics.horizontalAdvance(label);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString first = words.mid(0, i).join(u' ');
        const QString second = words.mid(i).join(u' ');
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < bestWidth) {
            best = first + u'\n' + second;
            bestWidth = width;
        }
    }
    return best;
}

std::vector<ChatChip> chatChips(bool hasBot) {
    const auto& chips = i18n::t().strategyChat.chips;
    if (hasBot) {
        return {
            {QStringLiteral("review-today"), chips.reviewToday(), chips.reviewTodayText(), true},
            {QStringLiteral("review-week"), chips.reviewWeek(), chips.reviewWeekText(), true},
            {QStringLiteral("why-skip"), chips.whySkip(), chips.whySkipText(), false},
            {QStringLiteral("what-if"), chips.whatIf(), chips.whatIfText(), false},
        };
    }
    return {
        {QStringLiteral("cap"), chips.cap(), chips.capText(), false},
        {QStringLiteral("contracts"), chips.contracts(), chips.contractsText(), false},
        {QStringLiteral("rebalance"), chips.rebalance(), chips.rebalanceText(), false},
        {QStringLiteral("risk"), chips.risk(), chips.riskText(), false},
        {QStringLiteral("direction"), chips.direction(), chips.directionText(), false},
    };
}

ChipWindow chipWindow(std::span<const int> widths, int first, int room,
                      const ChipRowMetrics& metrics) {
    if (widths.empty()) {
        return {.span = std::max(0, room)};
    }
    const std::vector<int> ends = chipEnds(widths, metrics);
    const int count = static_cast<int>(widths.size());
    if (ends.back() + metrics.margin <= room) {
        return {.last = count - 1, .span = room};
    }
    // A start past the one from which the last chips fill the row would leave room unused.
    int latest = count - 1;
    for (int start = 1; start < count; ++start) {
        if (!windowFrom(widths, ends, start, room, metrics).later) {
            latest = start;
            break;
        }
    }
    return windowFrom(widths, ends, std::clamp(first, 0, latest), room, metrics);
}

ChipWindow chipWindowAfter(std::span<const int> widths, const ChipWindow& now, int room,
                           const ChipRowMetrics& metrics) {
    const int count = static_cast<int>(widths.size());
    ChipWindow next = chipWindow(widths, now.first, room, metrics);
    for (int first = now.first + 1; first < count && next.later; ++first) {
        next = chipWindow(widths, first, room, metrics);
        if (next.last > now.last) {
            break;
        }
    }
    return next;
}

ChipWindow chipWindowBefore(std::span<const int> widths, const ChipWindow& now, int room,
                            const ChipRowMetrics& metrics) {
    return chipWindow(widths, now.earlier ? now.first - 1 : now.first, room, metrics);
}

ChipWindow chipWindowShowing(std::span<const int> widths, const ChipWindow& now, int index,
                             int room, const ChipRowMetrics& metrics) {
    ChipWindow window = chipWindow(widths, now.first, room, metrics);
    if (index < window.first) {
        return chipWindow(widths, index, room, metrics);
    }
    while (index > window.last && window.later) {
        window = chipWindowAfter(widths, window, room, metrics);
    }
    return window;
}

ChatChips::ChatChips(Actions actions, QWidget* parent)
    : QScrollArea(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("strategy-chat-chips"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row is as wide as its chips, and as wide as the viewport where they all fit: sized
    // here with the window of chips shown, as soon as a chip changes its label.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("strategy-chat-chips-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kChatChipMarginX, kChatChipMarginY, kChatChipMarginX,
                             kChatChipMarginY);
    line->setSpacing(kChatChipSpacing);
    line->addStretch(1);
    setWidget(row);
    row->setAutoFillBackground(false);
    row->installEventFilter(this);

    // The arrows stand beside the viewport, never over a chip; the keyboard reaches every chip
    // itself, so they take no focus.
    const auto makeArrow = [this](const char* name, auto step) {
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(QString::fromLatin1(name));
        arrow->setAutoRaise(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setIconSize(QSize(kArrowIcon, kArrowIcon));
        arrow->hide();
        QObject::connect(arrow, &QToolButton::clicked, this, step);
        return arrow;
    };
    earlier_ = makeArrow("strategy-chips-earlier", [this] { stepEarlier(); });
    later_ = makeArrow("strategy-chips-later", [this] { stepLater(); });
    // Nothing else moves the row: it rests where a whole chip starts.
    QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!placing_ && value != window_.offset) {
            applyWindow(window_);
        }
    });
    terminal::WindowContext::keepFollowing(*this, [this] { restyle(); });
    restyle();
}

QSize ChatChips::sizeHint() const {
    const QSize row = widget()->sizeHint();
    return {row.width(), row.height()};
}

QSize ChatChips::minimumSizeHint() const {
    return {0, widget()->sizeHint().height()};
}

std::vector<int> ChatChips::chipWidths() const {
    std::vector<int> widths;
    widths.reserve(buttons_.size());
    for (const QToolButton* button : buttons_) {
        widths.push_back(button->sizeHint().width());
    }
    return widths;
}

ChipRowMetrics ChatChips::metrics() const {
    return {.margin = kChatChipMarginX, .spacing = kChatChipSpacing, .arrow = kArrowWidth};
}

void ChatChips::showFrom(int first) {
    fitLabels();
    applyWindow(chipWindow(chipWidths(), first, width(), metrics()));
}

void ChatChips::fitLabels() {
    // The room a chip has between the two arrows, each a spacing away from it.
    const int room = width() - 2 * (kArrowWidth + kChatChipSpacing);
    bool changed = false;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QToolButton* button = buttons_[i];
        const QFontMetrics metrics = button->fontMetrics();
        const int chrome = button->sizeHint().width() - widestLine(button->text(), metrics);
        const QString text = chipLabelIn(chips_[i].label, metrics, room - chrome);
        if (text != button->text()) {
            button->setText(text);
            changed = true;
        }
    }
    if (changed) {
        updateGeometry();
    }
}

void ChatChips::applyWindow(const ChipWindow& window) {
    window_ = window;
    placing_ = true;
    const std::vector<int> widths = chipWidths();
    int rowWidth = 2 * kChatChipMarginX;
    for (const int width : widths) {
        rowWidth += width;
    }
    rowWidth += kChatChipSpacing * std::max(0, static_cast<int>(widths.size()) - 1);
    widget()->resize(std::max(rowWidth, window.span), height());
    // The viewport shows the whole chips of the window and no more; its margins hold the
    // arrows. Viewport margins are left and right whatever the direction.
    const int trailing = std::max(0, width() - window.lead - window.span);
    if (layoutDirection() == Qt::RightToLeft) {
        setViewportMargins(trailing, 0, window.lead, 0);
    } else {
        setViewportMargins(window.lead, 0, trailing, 0);
    }
    horizontalScrollBar()->setValue(window.offset);
    placing_ = false;

    const QRect whole = rect();
    const auto place = [&](QToolButton* arrow, bool shown, int from, int chip) {
        arrow->setVisible(shown);
        if (!shown) {
            return;
        }
        arrow->setGeometry(QStyle::visualRect(layoutDirection(), whole,
                                              QRect(from, 0, kArrowWidth, whole.height())));
        const QString& label = chips_[static_cast<std::size_t>(chip)].label;
        arrow->setToolTip(terminal::plainToolTip(label));
        arrow->setAccessibleName(label);
    };
    place(earlier_, window.earlier, 0, window.first - 1);
    place(later_, window.later, whole.width() - kArrowWidth, window.last + 1);
}

void ChatChips::stepLater() {
    applyWindow(chipWindowAfter(chipWidths(), window_, width(), metrics()));
}

void ChatChips::stepEarlier() {
    applyWindow(chipWindowBefore(chipWidths(), window_, width(), metrics()));
}

void ChatChips::reveal(const QToolButton* chip) {
    const auto at = std::find(buttons_.begin(), buttons_.end(), chip);
    if (at != buttons_.end()) {
        applyWindow(chipWindowShowing(chipWidths(), window_,
                                      static_cast<int>(at - buttons_.begin()), width(), metrics()));
    }
}

void ChatChips::restyle() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QColor colour = terminal::argb(theme.chrome.textSecondary);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Each arrow points the way its chips lie.
    earlier_->setIcon(assistantGlyphIcon(rightToLeft ? kChevronRightGlyph : kChevronLeftGlyph,
                                         colour, kArrowIcon, *earlier_));
    later_->setIcon(assistantGlyphIcon(rightToLeft ? kChevronLeftGlyph : kChevronRightGlyph, colour,
                                       kArrowIcon, *later_));
}

void ChatChips::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    showFrom(window_.first);
}

void ChatChips::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        restyle();
        showFrom(window_.first);
    }
}

bool ChatChips::focusNextPrevChild(bool next) {
    // The focus reaches a chip as a widget does (its FocusIn shows it by whole chips), without
    // the scroll area's own scroll by the pixels that would bring it into view.
    return QWidget::focusNextPrevChild(next);
}

void ChatChips::wheelEvent(QWheelEvent* event) {
    // The wheel's notches move the row by a chip each, whichever way the wheel turns.
    const QPoint delta = event->angleDelta();
    const int turn = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (!(window_.earlier || window_.later) || turn == 0) {
        event->ignore();
        return;
    }
    wheelRest_ += turn;
    while (std::abs(wheelRest_) >= kWheelStep) {
        if (wheelRest_ < 0) {
            wheelRest_ += kWheelStep;
            stepLater();
        } else {
            wheelRest_ -= kWheelStep;
            stepEarlier();
        }
    }
    event->accept();
}

bool ChatChips::eventFilter(QObject* watched, QEvent* event) {
    // The row's chips changed their size (new labels, a new font): the row is as high as they
    // are, the column that holds it learns of it, and the shown chips are those that fit now.
    if (watched == widget()) {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            showFrom(window_.first);
        }
        return QScrollArea::eventFilter(watched, event);
    }
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button == nullptr) {
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
        // A chip the keyboard reaches shows whole.
        case QEvent::FocusIn:
            reveal(button);
            break;
        // A press on a chip that moves past the slop drags the row by whole chips, and then
        // presses no chip.
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                pressAt_ = press->globalPosition().toPoint();
                dragDone_ = 0;
                dragged_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!pressAt_) {
                break;
            }
            // Positive toward the leading edge: the way the row moves to show later chips.
            const int sign = layoutDirection() == Qt::RightToLeft ? 1 : -1;
            const int moved = sign * (move->globalPosition().toPoint().x() - pressAt_->x());
            if (!dragged_ && std::abs(moved) > kDragSlop && (window_.earlier || window_.later)) {
                dragged_ = true;
                button->setDown(false);
            }
            if (!dragged_) {
                break;
            }
            while (moved - dragDone_ >= kDragStep) {
                dragDone_ += kDragStep;
                stepLater();
            }
            while (dragDone_ - moved >= kDragStep) {
                dragDone_ -= kDragStep;
                stepEarlier();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressAt_.reset();
            if (std::exchange(dragged_, false)) {
                button->setDown(false);
                return true;
            }
            break;
        default:
            break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChatChips::present(bool hasBot, bool enabled) {
    std::vector<ChatChip> wanted = chatChips(hasBot);
    if (wanted != chips_) {
        chips_ = std::move(wanted);
        rebuild();
    }
    for (QToolButton* button : buttons_) {
        button->setEnabled(enabled);
    }
}

void ChatChips::rebuild() {
    for (QToolButton* button : buttons_) {
        delete button;
    }
    buttons_.clear();
    const QFont font = bot_view_style::interfaceFont(kChatChipLabelPixels);
    auto* line = static_cast<QHBoxLayout*>(widget()->layout());
    for (const ChatChip& chip : chips_) {
        auto* button = new QToolButton(widget());
        button->setObjectName(QStringLiteral("strategy-chip-") + chip.id);
        button->setText(chip.label);
        button->setAccessibleName(chip.label);
        button->setFont(font);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const QString text = chip.text;
        const bool sends = chip.sendsAtOnce;
        QObject::connect(button, &QToolButton::clicked, this, [this, text, sends] {
            const auto& action = sends ? actions_.send : actions_.prefill;
            if (action) {
                action(text);
            }
        });
        button->installEventFilter(this);
        // Before the stretch that keeps the chips at the row's start. Made while the row shows
        // (the column shown once a first key is kept), a chip shows at once, so that the row's
        // height counts it now rather than after the next turn of the event loop.
        line->insertWidget(line->count() - 1, button);
        button->show();
        buttons_.push_back(button);
    }
    updateGeometry();
    // New chips start from the first.
    showFrom(0);
}

}  // namespace pm::app::strategy::ui
