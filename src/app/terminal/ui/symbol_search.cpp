/*
 * Builds the symbol search and shows it either as a modal dialog or, in a compact window, as an
 * overlay sheet. The same view serves both, and a flag set at construction picks its chip layout,
 * sizes and key handling. Edits, chip clicks, feed and catalog changes and language changes lead
 * to one refresh, which recomputes rows and chips from the feed, the query and the filter and then
 * updates the widgets. Choosing a row either closes the search and hands the symbol to the caller
 * or toggles it in the watchlist and stays open. The view only emits a close request; the dialog
 * or the overlay host does the closing, and the awaited task ends after that.
 */
#include "app/terminal/ui/symbol_search.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_search_parts.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::terminal {
namespace {

using search_detail::ChipButton;
using search_detail::GlyphButton;
using search_detail::searchFont;

constexpr int kChipGap = 6;
constexpr double kSheetHeight = 0.88;
constexpr int kListRepoIcon = 16;

// Themes may leave the strong text colour unset; the chart's ordinary text colour then stands in.
QColor strongOf(const TerminalTheme& theme) {
    return argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// The query field's box: a 1 px border with small corners.
class QueryBox final : public QWidget {
  public:
    using QWidget::QWidget;
    // Filled in by refreshTexts, which also asks for the repaint.
    QColor border;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        const double r = TerminalRadius::sm();
        // The pen is centred on the path, so the half-pixel inset puts a 1 px line wholly on the
        // outermost pixels. In a box 100 wide the path runs from 0.5 to 99.5 and the stroke covers
        // 0 to 1 and 99 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// A 1 px line.
class Rule final : public QWidget {
  public:
    explicit Rule(QWidget* parent) : QWidget(parent) {
        // refreshTexts finds the lines by this name and casts what it finds to Rule without a
        // check, so no other kind of widget in the view may carry it.
        setObjectName(QStringLiteral("symbol-search-rule"));
        setFixedHeight(1);
    }
    QColor colour;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

using ListRepoSheet = std::function<QCoro::Task<std::optional<QString>>(QWidget*)>;

// One opener for the whole process, empty until installed. Returning a reference lets the setter
// assign it, and the function-local static is built on first use, whatever the order of static
// initialisation.
ListRepoSheet& installedListRepoSheet() {
    static ListRepoSheet sheet;
    return sheet;
}

}  // namespace

// Takes effect at the next click on the list-repository button, because listRepo reads the opener
// each time it runs. An opener given in the search's own arguments takes precedence.
void setListRepoSheet(ListRepoSheet sheet) {
    installedListRepoSheet() = std::move(sheet);
}

// --- SymbolSearchView ---

SymbolSearchView::SymbolSearchView(SymbolSearchArgs args, bool sheet, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), sheet_(sheet) {
    setObjectName(QStringLiteral("symbol-search"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header, query box and footer builders fill the member pointers that refresh uses, so
    // they must all have run before the first refresh at the end of this constructor.
    column->addWidget(makeHeader());
    column->addWidget(makeQueryBox());

    // The sheet keeps its chips on one line that scrolls sideways with hidden bars; the dialog
    // lets them wrap onto further lines.
    if (sheet_) {
        chipScroll_ = new QScrollArea(this);
        chipScroll_->setObjectName(QStringLiteral("symbol-search-chips"));
        chipScroll_->setFrameShape(QFrame::NoFrame);
        chipScroll_->setFixedHeight(kSheetChipsHeight);
        chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll_->setWidgetResizable(true);
        chipBox_ = new QWidget(chipScroll_);
        auto* line = new QHBoxLayout(chipBox_);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(kChipGap);
        // This stretch stays the last item and pushes the chips to the leading edge. refreshChips
        // relies on it when it inserts chips one place before the end.
        line->addStretch(1);
        chipScroll_->setWidget(chipBox_);
        // QScrollArea::setWidget switches background filling on for its widget, so it has to be
        // switched off afterwards for the view's own ground to show through.
        chipBox_->setAutoFillBackground(false);
        chipScroll_->viewport()->setAutoFillBackground(false);
        column->addWidget(chipScroll_);
    } else {
        chipBox_ = new QWidget(this);
        chipBox_->setObjectName(QStringLiteral("symbol-search-chips"));
        auto* flow = new FlowLayout(chipBox_, kChipGap, kChipGap);
        flow->setContentsMargins(16, 4, 16, 10);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Wrapped chips need more height in a narrower view; this flag makes the column ask for
        // the height that goes with the width.
        policy.setHeightForWidth(true);
        chipBox_->setSizePolicy(policy);
        column->addWidget(chipBox_);
    }
    column->addWidget(new Rule(this));

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("symbol-search-results"));
    list_->setFrameShape(QFrame::NoFrame);
    // Keyboard focus stays in the query field, so typing continues while the arrow keys, caught by
    // the event filter, move the highlight.
    list_->setFocusPolicy(Qt::NoFocus);
    // Without mouse tracking the entered signal comes only while a button is pressed, and hovering
    // would not move the highlight.
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    // With per-pixel scrolling the bar's value is an offset in pixels, the unit scrollToHighlight
    // computes in. Per-item scrolling would make it a row number.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlighted row is this view's own highlight_, not a Qt selection, so the list must not
    // keep a second one.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new search_detail::ResultsModel(list_);
    delegate_ = new search_detail::ResultsDelegate(*this, list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Hover moves the highlight in the dialog only; on the sheet a tap chooses the row directly.
    connect(list_, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (!sheet_ && index.isValid()) {
            setHighlight(index.row());
        }
    });
    connect(list_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list_, 1);

    empty_ = plainLabel(this);
    empty_->setObjectName(QStringLiteral("symbol-search-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // The list and this label have the same stretch and refresh shows exactly one of them, so the
    // message fills the space the rows leave.
    column->addWidget(empty_, 1);

    column->addWidget(makeFooter());

    // The filter puts the dialog's navigation keys ahead of the line edit. The sheet leaves the
    // field its normal key handling.
    if (!sheet_) {
        query_->installEventFilter(this);
    }
    feedListener_ = args_.feed.addListener([this] { refresh(); });
    catalogListener_ = args_.feed.catalog().addListener([this] { refresh(); });
    // Comes after all widgets exist, since refresh touches the list, the chips, the header and the
    // footer.
    refresh();
    query_->setFocus(Qt::OtherFocusReason);
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

SymbolSearchView::~SymbolSearchView() = default;

// Lets the user list a repository and, if that yields a symbol, closes the search and passes the
// symbol on. Does nothing when neither the arguments nor the installed opener supplies a sheet.
QCoro::Task<void> SymbolSearchView::listRepo() {
    // The view can be destroyed while the coroutine is suspended; the guarded pointer turns null
    // then, and no member may be read before it is checked.
    QPointer<SymbolSearchView> self = this;
    // Held by value in the coroutine, so the callable outlives both a replaced opener and the
    // view's arguments during the wait.
    const auto sheet = args_.listRepo ? args_.listRepo : installedListRepoSheet();
    if (!sheet) {
        co_return;
    }
    const std::optional<QString> symbol = co_await sheet(this);
    if (!symbol || !self) {
        co_return;  // closed without a listing, or the search is gone
    }
    // Copied before the close request, which may destroy this view and its arguments. From the
    // emit on, only locals are used.
    const std::function<void(QString)> onSymbol = args_.onSymbol;
    emit closeRequested();
    if (onSymbol) {
        onSymbol(*symbol);
    }
}

QWidget* SymbolSearchView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 10, 8);
    row->setSpacing(8);
    title_ = plainLabel(header);
    title_->setObjectName(QStringLiteral("symbol-search-title"));
    row->addWidget(title_, 1);
    listRepo_ = new QPushButton(header);
    listRepo_->setObjectName(QStringLiteral("symbol-search-list-repo"));
    listRepo_->setFlat(true);
    // The sheet is worked by touch, so the button is taller there than in the dialog.
    listRepo_->setMinimumHeight(sheet_ ? 44 : 32);
    connect(listRepo_, &QPushButton::clicked, this, [this] {
        // A click handler cannot await, so the task is left to run on its own, with a text that
        // identifies it.
        core::detach(listRepo(), QStringLiteral("symbol search: listing a repository: "));
    });
    row->addWidget(listRepo_);
    close_ = new GlyphButton(search_detail::kCloseGlyph, sheet_ ? 22 : 18, header);
    close_->setObjectName(QStringLiteral("symbol-search-close"));
    connect(close_, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
    row->addWidget(close_);
    return header;
}

QWidget* SymbolSearchView::makeQueryBox() {
    auto* holder = new QWidget(this);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(16, 0, 16, 8);
    auto* box = new QueryBox(holder);
    box->setObjectName(QStringLiteral("symbol-search-query-box"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(8);
    auto* icon = new GlyphButton(search_detail::kSearchGlyph, 20, box);
    // A button class used as plain decoration: mouse events pass through it, so it cannot be
    // pressed.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setObjectName(QStringLiteral("symbol-search-icon"));
    row->addWidget(icon);
    query_ = new QLineEdit(box);
    query_->setObjectName(QStringLiteral("symbol-search-query"));
    query_->setFrame(false);
    query_->setFont(searchFont(15, QFont::Normal));
    query_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited reports only the user's typing, not changes made by code. textChanged reports
    // both, which is why the clear button's visibility hangs on that one.
    connect(query_, &QLineEdit::textEdited, this, [this] { onQueryEdited(); });
    connect(query_, &QLineEdit::textChanged, this,
            [this] { clear_->setVisible(!query_->text().isEmpty()); });
    row->addWidget(query_, 1);
    clear_ = new GlyphButton(search_detail::kClearGlyph, 18, box);
    clear_->setObjectName(QStringLiteral("symbol-search-clear"));
    clear_->setVisible(false);
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        query_->clear();
        // Clearing from code does not emit textEdited, so the new search has to be started by hand
        // here.
        onQueryEdited();
        query_->setFocus(Qt::OtherFocusReason);
    });
    row->addWidget(clear_);
    outer->addWidget(box);
    return holder;
}

QWidget* SymbolSearchView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Rule(footer));
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 8, 16, 10);
    row->setSpacing(12);
    count_ = plainLabel(footer);
    count_->setObjectName(QStringLiteral("symbol-search-count"));
    hint_ = plainLabel(footer);
    hint_->setObjectName(QStringLiteral("symbol-search-hint"));
    // Trailing alignment follows the layout direction, so the hint sits at the left edge in
    // right-to-left languages.
    hint_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The hint's own width is ignored: it takes what the count leaves over, and a long translation
    // cannot widen the whole view.
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(count_);
    row->addWidget(hint_, 1);
    column->addLayout(row);
    return footer;
}

// The dialog has one preferred size. The sheet asks for 0.88 of its window's height, rounded down,
// so a window 810 tall gives 712; without a parent it falls back to 480.
QSize SymbolSearchView::sizeHint() const {
    if (!sheet_) {
        return {kDialogMaxWidth, kDialogHeight};
    }
    const QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const int height = window != nullptr ? static_cast<int>(window->height() * kSheetHeight) : 480;
    return {QWidget::sizeHint().width(), height};
}

// On the sheet the height does not depend on the width, so the layout's answer is replaced by the
// fixed share of the window. The dialog keeps the layout's.
int SymbolSearchView::heightForWidth(int width) const {
    return sheet_ ? sizeHint().height() : QWidget::heightForWidth(width);
}

// A new query reorders the rows by rank, so the highlight and the scroll offset both return to the
// top, where the best match is. The scrolling follows the refresh, when the list holds the new
// rows.
void SymbolSearchView::onQueryEdited() {
    highlight_ = 0;
    refresh();
    list_->verticalScrollBar()->setValue(0);
}

void SymbolSearchView::chooseChip(const SearchFilter& filter) {
    // Copied before refresh, which rewrites the chips the argument was taken from.
    filter_ = filter;
    highlight_ = 0;
    refresh();
    query_->setFocus(Qt::OtherFocusReason);
}

// Ignores rows out of range and the row already highlighted, so repeated hover reports cost no
// repaint. It does not scroll, because the row is already under the pointer.
void SymbolSearchView::setHighlight(int row) {
    if (row == highlight_ || row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    highlight_ = row;
    list_->viewport()->update();
}

void SymbolSearchView::move(int delta) {
    const int n = static_cast<int>(rows_.size());
    if (n == 0) {
        return;
    }
    // Wraps at both ends: Up on the first row goes to the last one, and the scrolling then has to
    // follow across the whole list.
    highlight_ = moveHighlight(highlight_, delta, n);
    scrollToHighlight();
    list_->viewport()->update();
}

void SymbolSearchView::scrollToHighlight() {
    QScrollBar* bar = list_->verticalScrollBar();
    // The row's place is computed as index times kRowHeight, so the rows must really be that tall.
    // A row already wholly visible leaves the bar alone.
    if (const auto top =
            scrollToShow(highlight_, kRowHeight, bar->value(), list_->viewport()->height())) {
        bar->setValue(*top);
    }
}

void SymbolSearchView::choose(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // A copy, not a reference: closing may destroy the view, and a watchlist change may lead to a
    // refresh that replaces rows_.
    const QString symbol = rows_[row].symbol;
    if (args_.onPick) {
        // Close first: the pick may replace what the search was opened over.
        const auto pick = args_.onPick;
        emit closeRequested();
        pick(symbol);
        return;
    }
    // Without a pick callback the row is a toggle and the search stays open, so several symbols
    // can be changed in one visit.
    if (args_.feed.watchlist().isWatched(symbol)) {
        args_.feed.watchlist().unwatch(symbol);
    } else {
        args_.feed.watchlist().watch(symbol);
    }
}

// Returns whether the key was used up. Both the event filter and keyPressEvent call it, so the
// keys act alike wherever the focus is in the dialog.
bool SymbolSearchView::handleKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            move(1);
            return true;
        case Qt::Key_Up:
            move(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!rows_.empty()) {
                choose(highlight_);
            }
            // Enter counts as handled even with no rows, so it does not travel on to the dialog.
            return true;
        case Qt::Key_Escape:
            emit closeRequested();
            return true;
        default:
            return false;
    }
}

bool SymbolSearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == query_ && !sheet_) {
        // Qt sends this event before it tries shortcuts; accepting it makes the key arrive as an
        // ordinary key press, which the next test then handles.
        if (event->type() == QEvent::ShortcutOverride) {
            // Keep window shortcuts from taking the search's keys.
            const auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        // Keys that handleKey does not use fall through to the line edit, so letters, Left, Right
        // and Backspace still edit the query.
        if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SymbolSearchView::keyPressEvent(QKeyEvent* event) {
    // Reached when focus is on another child, such as a button, that passes the key up. Keys typed
    // in the query field were already dealt with by the filter.
    if (!sheet_ && handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SymbolSearchView::paintEvent(QPaintEvent*) {
    if (!sheet_) {
        return;  // the dialog paints the ground and the edge
    }
    QPainter painter(this);
    painter.fillRect(rect(), argb(WindowContext::themeOf(this).chart->background));
}

// Recomputes everything shown, in a fixed order: the fresh set first, because it can change the
// filter, then the rows and chips, which both read the filter, and the widgets last.
void SymbolSearchView::refresh() {
    // The clock can be supplied through the arguments, which fixes what counts as new; otherwise
    // the system clock is used.
    const core::Clock& clock = args_.clock != nullptr ? *args_.clock : core::Clock::system();
    const ContractCatalog& catalog = args_.feed.catalog();
    const auto& contracts = args_.feed.contracts();
    fresh_ = freshSymbols(contracts, catalog, clock.nowMilliseconds());
    // Once the last new listing passes its week, the chip for it is gone. Leaving the flag set
    // would show an empty list with no chip selected to explain it.
    if (fresh_.isEmpty()) {
        filter_.fresh = false;
    }
    rows_ = searchRows(contracts, query_->text(), filter_, fresh_);
    // Fewer rows can leave the highlight past the end: with the highlight at 7 and 3 rows left it
    // returns to 0. With no rows it is also 0, which is why users of the highlight check for rows
    // first.
    if (highlight_ >= static_cast<int>(rows_.size())) {
        highlight_ = 0;
    }
    chips_ = searchChips(contracts, filter_, fresh_, i18n::t(), catalog);
    model_->setRows(rows_);
    list_->setVisible(!rows_.empty());
    empty_->setVisible(rows_.empty());
    refreshChips();
    refreshTexts();
}

void SymbolSearchView::refreshChips() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    // Buttons are rebuilt only when the keys or their order change. A new count, label or
    // selection reuses them, so a clicked chip normally survives its own click. The sizes are
    // compared first because std::equal reads as many buttons as there are chips.
    const bool sameKeys = chips_.size() == chipButtons_.size() &&
                          std::equal(chips_.begin(), chips_.end(), chipButtons_.begin(),
                                     [](const SearchChip& chip, const QAbstractButton* button) {
                                         return button->objectName() == chip.key;
                                     });
    if (!sameKeys) {
        for (QAbstractButton* button : chipButtons_) {
            // The chip may be the one whose click is being handled: it goes after the click.
            chipBox_->layout()->removeWidget(button);
            // The old button lives on until the event loop deletes it; without its name, a lookup
            // by name finds only its replacement.
            button->setObjectName(QString());
            button->hide();
            button->deleteLater();
        }
        chipButtons_.clear();
        for (const SearchChip& chip : chips_) {
            auto* button = new ChipButton(chip, chipBox_);
            // The filter is read from the button at the time of the click, so a reused button
            // applies the chip it was last given.
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { chooseChip(button->chip().choose); });
            if (sheet_) {
                auto* line = static_cast<QHBoxLayout*>(chipBox_->layout());
                // Just before the trailing stretch, which keeps the chips in order and packed at
                // the leading edge.
                line->insertWidget(line->count() - 1, button);
            } else {
                chipBox_->layout()->addWidget(button);
            }
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
            chipButtons_.push_back(button);
        }
    }
    const int height = sheet_ ? 32 : 28;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // Runs for new and reused buttons alike, which is how counts, selection and theme colours
        // stay current. The cast holds because only ChipButtons are put into chipButtons_.
        static_cast<ChipButton*>(chipButtons_[i])->setChip(chips_[i], theme, height);
    }
    chipBox_->updateGeometry();
}

// Sets texts, fonts and colours again at each refresh, so a language or theme change needs no
// separate path.
void SymbolSearchView::refreshTexts() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const auto& t = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    const QColor dim = argb(theme.chrome.textSecondary);
    title_->setText(t.search.title());
    listRepo_->setText(t.listing.listRepo());
    listRepo_->setFont(searchFont(13, QFont::DemiBold));
    listRepo_->setIcon(lucideIcon(search_detail::kListRepoGlyph, kListRepoIcon,
                                  argb(theme.chrome.text), listRepo_));
    listRepo_->setIconSize(QSize(kListRepoIcon, kListRepoIcon));
    setLabelLook(title_, searchFont(15, QFont::Bold), strongOf(theme));
    close_->setToolTip(t.search.close());
    close_->setAccessibleName(t.search.close());
    static_cast<GlyphButton*>(close_)->setColour(argb(theme.chrome.text));
    clear_->setToolTip(t.search.clear());
    clear_->setAccessibleName(t.search.clear());
    static_cast<GlyphButton*>(clear_)->setColour(dim);
    query_->setPlaceholderText(t.search.hint());
    if (auto* box = dynamic_cast<QueryBox*>(query_->parentWidget())) {
        box->border = argb(theme.chrome.border);
        box->update();
    }
    // The search goes through nested widgets too, so it reaches the line inside the footer as well
    // as the one above the list.
    for (QWidget* widget : findChildren<QWidget*>(QStringLiteral("symbol-search-rule"))) {
        auto* rule = static_cast<Rule*>(widget);
        rule->colour = argb(theme.chrome.border);
        rule->update();
    }

    const QString trimmed = query_->text().trimmed();
    // A blank query matches every contract, so an empty list then comes from the filter or an
    // empty feed, and the message names no query. Otherwise the trimmed query is quoted.
    empty_->setText(trimmed.isEmpty() ? t.search.noneOfType()
                                      : t.search.noMatch({.query = trimmed}));
    setLabelLook(empty_, searchFont(13, QFont::Normal), dim);

    const int n = static_cast<int>(rows_.size());
    count_->setText(t.search.symbolCount({.count = fmt.number(n, 0), .n = n}));
    setLabelLook(count_, searchFont(11, QFont::Normal), dim);
    QString hint;
    // Toggling differs between tapping and keys, so it has a hint for each form; picking has one
    // hint for both.
    if (!pickMode()) {
        hint = sheet_ ? t.search.hintTapToggle() : t.search.hintKeys();
    } else {
        hint = t.search.hintTapSwitch();
    }
    hint_->setText(hint);
    setLabelLook(hint_, searchFont(11, QFont::Normal), dim);
}

// --- SymbolSearchDialog ---

SymbolSearchDialog::SymbolSearchDialog(SymbolSearchArgs args, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      view_(new SymbolSearchView(std::move(args), false, this)) {
    setObjectName(QStringLiteral("symbol-search-dialog"));
    setModal(true);
    // The rounded ground leaves the window's corners unpainted, and translucency lets what is
    // behind show there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    // Keeps the view off the outermost pixel, where the dialog draws its border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(view_);
    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    // Leaves 48 px of the parent window free, but never goes below 320: a window 360 wide would
    // give 312, so the dialog gets 320.
    const int width = window != nullptr
                          ? std::clamp(window->width() - 48, 320, SymbolSearchView::kDialogMaxWidth)
                          : SymbolSearchView::kDialogMaxWidth;
    setMaximumWidth(SymbolSearchView::kDialogMaxWidth);
    setFixedHeight(SymbolSearchView::kDialogHeight);
    resize(width, SymbolSearchView::kDialogHeight);
    // The result code carries no meaning: a chosen symbol has already gone its way through the
    // callbacks, so each way of closing ends alike.
    connect(view_, &SymbolSearchView::closeRequested, this, [this] { done(QDialog::Rejected); });
}

void SymbolSearchDialog::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(argb(theme.chrome.border), 1));
    painter.setBrush(argb(theme.chart->background));
    const double r = TerminalRadius::lg();
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// --- showSymbolSearch ---

QCoro::Task<void> showSymbolSearch(QWidget* context, SymbolSearchArgs args) {
    WindowContext* window = WindowContext::find(context);
    if (window != nullptr && window->isCompact()) {
        // Created without a parent, as the overlay host takes it in below. Until then it has no
        // window to take its theme or height from.
        QPointer<SymbolSearchView> view = new SymbolSearchView(std::move(args), true);
        OverlayHost& overlays = window->overlays();
        core::Completer<void> closed;
        QObject::connect(view.data(), &SymbolSearchView::closeRequested, &overlays,
                         [&overlays] { overlays.closeSheet(); });
        // The wait ends on whichever comes first, the sheet's closing or the view's destruction.
        // tryComplete allows the other to follow, and without this second path a view destroyed
        // with its window could leave the task waiting.
        QObject::connect(view.data(), &QObject::destroyed,
                         [closed]() mutable { closed.tryComplete(); });
        OverlayHost::SheetOptions options{
            .maxWidth = 640, .maxHeight = 0.9, .dismissible = true, .onClosed = [closed]() mutable {
                closed.tryComplete();
            }};
        overlays.showSheet(view.data(), std::move(options));
        view->refresh();  // in the window now: its theme
        view->queryField()->setFocus(Qt::OtherFocusReason);
        // From here on only the completion is awaited and the view is not touched again, as it may
        // be gone when the task resumes.
        const core::SharedTask<void> done = closed.future();
        co_await done;
        co_return;
    }
    // A press anywhere on the window below closes the search, as Escape and the close button do.
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new SymbolSearchDialog(std::move(args), parent);
    // Closing the dialog does not by itself delete it, so it still exists while the task awaited
    // below finishes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A QCoro task starts at once and runs to its first suspension, so the focus can be set
    // between this call and the await, while the dialog is open.
    QCoro::Task<void> shown = showClosingOnAPressOutside(context, dialog);
    dialog->view()->queryField()->setFocus(Qt::OtherFocusReason);
    co_await std::move(shown);
}

}  // namespace pm::app::terminal
