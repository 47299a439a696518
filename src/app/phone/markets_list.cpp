#include "app/phone/markets_list.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/phone/card_rows.h"
#include "app/phone/market_row.h"
#include "app/phone/phone_input.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/terminal_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/log.h"

namespace pm::app::phone {

namespace markets_list {

// A group's title over the All page: upper-cased, 10-px bold spaced 0.8, soft on sunken.
void paintSectionHeader(QPainter& painter, const QRect& box, const QString& title,
                        const terminal::TerminalTheme& theme, QFont font,
                        Qt::LayoutDirection direction) {
    painter.fillRect(box, terminal::argb(theme.chrome.sunken));
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(font);
    painter.setPen(terminal::argb(cardSoft(theme)));
    const Qt::Alignment start = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(box.adjusted(12, 0, -12, 0), start | Qt::AlignAbsolute | Qt::AlignVCenter,
                     title.toUpper());
}

// Callbacks of the lists never let an exception out into the event loop.
template <class F>
void runGuarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        core::logDebug(QString::fromLatin1(what) + QString::fromUtf8(error.what()));
    }
}

}  // namespace markets_list

// --- MarketsListModel ---

void MarketsListModel::setEntries(std::vector<MarketsEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

const MarketsEntry* MarketsListModel::entry(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return nullptr;
    }
    return &entries_[static_cast<std::size_t>(index.row())];
}

int MarketsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant MarketsListModel::data(const QModelIndex& index, int role) const {
    const MarketsEntry* shown = entry(index);
    if (shown == nullptr || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    switch (shown->kind) {
        case MarketsEntry::Kind::header:
            return shown->title.toUpper();
        case MarketsEntry::Kind::row:
            return shown->contract.symbol;
        case MarketsEntry::Kind::gap:
            break;
    }
    return {};
}

Qt::ItemFlags MarketsListModel::flags(const QModelIndex& index) const {
    const MarketsEntry* shown = entry(index);
    return shown != nullptr && shown->kind == MarketsEntry::Kind::row ? Qt::ItemIsEnabled
                                                                      : Qt::NoItemFlags;
}

// --- MarketRowDelegate ---

MarketRowDelegate::MarketRowDelegate(Options options, QObject* parent)
    : QStyledItemDelegate(parent),
      feed_(options.feed),
      onOpen_(std::move(options.onOpen)),
      onMenu_(std::move(options.onMenu)),
      clock_(options.clock != nullptr ? *options.clock : core::Clock::system()) {}

MarketRowDelegate::~MarketRowDelegate() = default;

void MarketRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto* model = qobject_cast<const MarketsListModel*>(index.model());
    const MarketsEntry* entry = model != nullptr ? model->entry(index) : nullptr;
    if (entry == nullptr || entry->kind == MarketsEntry::Kind::gap) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(option.widget);
    const QFont base = option.widget != nullptr ? option.widget->font() : option.font;
    if (entry->kind == MarketsEntry::Kind::header) {
        markets_list::paintSectionHeader(*painter, option.rect, entry->title, theme, base,
                                         option.direction);
        return;
    }
    const MarketRowView view = marketRowView(
        marketRowInput(feed_, entry->contract, entry->watchlistMode, option.rect.width()));
    paintMarketRow(*painter, option.rect, view, feed_.watchlist().sparkline(entry->contract.symbol),
                   theme, base, option.direction);
    if (option.state & QStyle::State_HasFocus) {
        QColor ring = terminal::argb(theme.chrome.accent);
        ring.setAlphaF(0.6);
        painter->save();
        painter->setPen(QPen(ring, 1));
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

QSize MarketRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = qobject_cast<const MarketsListModel*>(index.model());
    const MarketsEntry* entry = model != nullptr ? model->entry(index) : nullptr;
    const int width = option.rect.width();
    if (entry == nullptr) {
        return {width, 0};
    }
    switch (entry->kind) {
        case MarketsEntry::Kind::header:
            return {width, MarketsEntry::kHeaderHeight};
        case MarketsEntry::Kind::gap:
            return {width, entry->gap};
        case MarketsEntry::Kind::row:
            break;
    }
    return {width, MarketRowView::kMinHeight};
}

void MarketRowDelegate::pressToggle(const MarketsEntry& entry) const {
    const MarketRowView view =
        marketRowView(marketRowInput(feed_, entry.contract, entry.watchlistMode, 0));
    if (view.toggleWatches) {
        feed_.watchlist().watch(entry.contract.symbol);
    } else {
        feed_.watchlist().unwatch(entry.contract.symbol);
    }
}

void MarketRowDelegate::open(const MarketsEntry& entry) const {
    if (onOpen_) {
        markets_list::runGuarded("markets: open: ", [&] { onOpen_(entry.contract.symbol); });
    }
}

void MarketRowDelegate::menu(const MarketsEntry& entry) const {
    if (entry.menu && onMenu_) {
        // A copy: the menu may change the list under it.
        const MarketsEntry held = entry;
        markets_list::runGuarded("markets: row menu: ", [&] { onMenu_(held); });
    }
}

void MarketRowDelegate::endPress() {
    hold_.cancel();
    pressedAt_.reset();
    pressed_ = QPersistentModelIndex();
    fired_ = false;
}

void MarketRowDelegate::holdFired(const QAbstractItemModel* model) {
    pressedAt_.reset();
    const auto* markets = qobject_cast<const MarketsListModel*>(model);
    const MarketsEntry* entry =
        markets != nullptr && pressed_.isValid() ? markets->entry(pressed_) : nullptr;
    if (entry != nullptr && entry->menu) {
        fired_ = true;
        menu(*entry);
    }
}

bool MarketRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* markets = qobject_cast<const MarketsListModel*>(model);
    const MarketsEntry* entry = markets != nullptr ? markets->entry(index) : nullptr;
    if (entry == nullptr || entry->kind != MarketsEntry::Kind::row) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                menu(*entry);
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                fired_ = false;
                pressed_ = index;
                pressedAt_ = mouse->position().toPoint();
                slop_ = pressSlop(mouse);
                hold_ = clock_.singleShot(LongPress::kHold, [this, model] { holdFired(model); });
            }
            // The view goes on to make the row current (and focused).
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (pressedAt_ &&
                (mouse->position().toPoint() - *pressedAt_).manhattanLength() > slop_) {
                hold_.cancel();
                pressedAt_.reset();
                pressed_ = QPersistentModelIndex();
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                return mouse->button() == Qt::RightButton;
            }
            hold_.cancel();
            const bool tapped = pressedAt_.has_value() && pressed_ == index;
            pressedAt_.reset();
            pressed_ = QPersistentModelIndex();
            if (fired_) {
                // The press was the long press: no tap after it.
                fired_ = false;
                return true;
            }
            if (!tapped || !option.rect.contains(mouse->position().toPoint())) {
                return false;
            }
            const MarketRowGeometry geometry = marketRowGeometry(
                option.rect, option.rect.width() >= MarketRowView::kSparklineMinRowWidth,
                option.direction);
            // The entry may go with the change the press makes: act on a copy.
            const MarketsEntry held = *entry;
            if (geometry.toggle.contains(mouse->position().toPoint())) {
                markets_list::runGuarded("markets: toggle: ", [&] { pressToggle(held); });
            } else {
                open(held);
            }
            return true;
        }
        default:
            break;
    }
    return false;
}

// --- MarketsList ---

MarketsList::MarketsList(MarketRowDelegate& delegate, terminal::AccountFeed& feed, QWidget* parent)
    : QListView(parent), delegate_(delegate) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setCursor(Qt::PointingHandCursor);
    // Every frame repaints what is in sight; the view paints only the rows there.
    feedListener_ = feed.addListener([this] { viewport()->update(); });
}

MarketsList::~MarketsList() = default;

void MarketsList::setEntries(std::vector<MarketsEntry> entries) {
    const int kept = verticalScrollBar()->value();
    model_.setEntries(std::move(entries));
    // The layout is done lazily; the scroll range must be known before the value is put back.
    doItemsLayout();
    verticalScrollBar()->setValue(kept);
}

QStringList MarketsList::symbols() const {
    QStringList shown;
    for (const MarketsEntry& entry : model_.entries()) {
        if (entry.kind == MarketsEntry::Kind::row) {
            shown.push_back(entry.contract.symbol);
        }
    }
    return shown;
}

std::optional<int> MarketsList::rowOf(const QString& symbol) const {
    const std::vector<MarketsEntry>& all = model_.entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == MarketsEntry::Kind::row && all[i].contract.symbol == symbol) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

const MarketsEntry* MarketsList::currentEntry() const {
    const MarketsEntry* entry = model_.entry(currentIndex());
    return entry != nullptr && entry->kind == MarketsEntry::Kind::row ? entry : nullptr;
}

void MarketsList::keyPressEvent(QKeyEvent* event) {
    const MarketsEntry* entry = currentEntry();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool menu = event->key() == Qt::Key_Menu ||
                      (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (entry != nullptr && (enter || menu)) {
        const MarketsEntry held = *entry;
        if (enter) {
            delegate_.open(held);
        } else {
            delegate_.menu(held);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void MarketsList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    // A release off the rows (the pager's, when a swipe takes the press) reaches no delegate.
    delegate_.endPress();
}

void MarketsList::contextMenuEvent(QContextMenuEvent* event) {
    // A right press already opened it; the keyboard's own menu request opens it here.
    if (event->reason() != QContextMenuEvent::Mouse) {
        if (const MarketsEntry* entry = currentEntry()) {
            delegate_.menu(*entry);
        }
    }
    event->accept();
}

}  // namespace pm::app::phone
