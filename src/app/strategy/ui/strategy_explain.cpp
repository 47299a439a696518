/*
 * Opens a sheet that asks why one trade was made and shows the answer as a few lines of text and a
 * table. showStrategyExplain puts a StrategyExplainView into an ExplainScroll, shows both as a
 * sheet and waits until it closes. The view asks when it is first shown: start numbers the call,
 * follow awaits it and hands the result to showAnswer or showFailure. Both end in refreshLook,
 * which picks the visible parts from state_ alone. The call number in call_ decides whether a late
 * result may still touch the view.
 */
#include "app/strategy/ui/strategy_explain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/explain_rows.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/sheet_drag.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::strategy {

namespace strategy_explain_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

// The width is in pixels, while the height is a share of the window's height, so the two are not
// interchangeable. The traded opacity multiplies the accent's own alpha.
constexpr int kExplainSheetWidth = 640;
constexpr double kExplainSheetHeight = 0.8;
constexpr int kExplainGrip = 20;
constexpr double kTradedOpacity = 0.12;
// The four columns' shares of the width.
constexpr int kExplainColumns[] = {4, 3, 2, 5};

// A row of the table: four cells 4 : 3 : 2 : 5, 12 before the fourth.
QWidget* explainRow(QWidget* parent, const std::vector<QWidget*>& cells) {
    // Takes at most four cells, since each one reads its stretch from kExplainColumns by index.
    // The header and the rows are separate layouts, so they line up only because all use these
    // same margins, gap and shares.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Keeps the right-aligned third cell from touching the left-aligned fourth.
        if (i == 3)
            line->addSpacing(12);
        cells[i]->setParent(row);
        // With an ignored width the stretch factors alone divide the row; otherwise a long outcome
        // would widen its own column and break the line-up with the other rows. A row 308 wide
        // leaves 280 after 16 of margins and the gap of 12, hence cells of 80, 60, 40 and 100.
        cells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(cells[i], kExplainColumns[i]);
    }
    return row;
}

// The outcome on one line, cut with an ellipsis.
class ExplainOutcome : public QLabel {
  public:
    // The label starts without text and gets its first cut at the first resize. The tooltip
    // carries the whole sentence for when the ellipsis hides part of it.
    ExplainOutcome(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setToolTip(terminal::plainToolTip(full_));
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from full_, not from the text on show, so that a label that grows again gets its
        // words back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

  private:
    // The uncut sentence; text() holds just what fitted at the last resize.
    QString full_;
};

// The sheet's scrolling area: as high as its content asks at the sheet's width, at most 80 % of
// the window, and asking again whenever the content's layout changes (the answer came in).
class ExplainScroll : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

    // Takes ownership of the view through setWidget. The filter lets eventFilter see the view's
    // layout requests, so a view should come in here rather than through setWidget directly.
    void setView(QWidget* view) {
        setWidget(view);
        view->installEventFilter(this);
    }

    // Settles the width first, from the view's own hint, and then asks for the height at that
    // width, because the wrapped labels need more lines when narrow.
    QSize sizeHint() const override {
        const int width = widget() ? widget()->sizeHint().width() : kExplainSheetWidth;
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QWidget* view = widget();
        int wanted = 0;
        if (view != nullptr) {
            wanted =
                view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        }
        // The cap needs a window other than this area, whose own height could not limit itself. In
        // a window 900 high the cap is 720: a view that wants 500 gets 500, one that wants 1000
        // gets 720 and scrolls.
        if (const QWidget* top = window(); top != nullptr && top != this)
            wanted = std::min(wanted, static_cast<int>(top->height() * kExplainSheetHeight));
        // A widget without a layout hints a height of -1, which must not reach the parent layout
        // as a wish.
        return std::max(0, wanted);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Tells the layout around this area that its hint is out of date; without it the sheet
        // would keep the height of the loading line once the table is in. The event still goes on
        // to the base class, which resizes the view.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace strategy_explain_parts

using namespace strategy_explain_parts;

StrategyExplainView::StrategyExplainView(std::int64_t tradeId, QString symbol,
                                         StrategyExplainCall explain, QWidget* parent)
    : QWidget(parent), tradeId_(tradeId), symbol_(std::move(symbol)), explain_(std::move(explain)) {
    // Builds the fixed parts once and starts no call; only the table is made anew for an answer.
    // Texts and colours are left to refreshLook and showAnswer.
    setObjectName(QStringLiteral("strategy-explain"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    title_ = terminal::plainLabel(this);
    title_->setObjectName(QStringLiteral("explain-title"));
    title_->setWordWrap(true);
    title_->setContentsMargins(0, 0, 0, 6);
    column->addWidget(title_);

    // Despite its name this row also carries the loading text; refreshLook switches the wording
    // and the Retry button.
    failureRow_ = new QWidget(this);
    auto* failure = new QHBoxLayout(failureRow_);
    failure->setContentsMargins(0, 0, 0, 0);
    message_ = terminal::plainLabel(failureRow_);
    message_->setObjectName(QStringLiteral("explain-message"));
    message_->setWordWrap(true);
    retry_ = new QPushButton(failureRow_);
    retry_->setObjectName(QStringLiteral("explain-retry"));
    retry_->setFlat(true);
    failure->addWidget(message_, 1);
    failure->addWidget(retry_);
    column->addWidget(failureRow_);

    // Holds what belongs to an answer, so that one switch hides it all. showAnswer appends the
    // table to answerColumn_, which puts it below the four lines added here.
    answer_ = new QWidget(this);
    answerColumn_ = new QVBoxLayout(answer_);
    answerColumn_->setContentsMargins(0, 0, 0, 0);
    answerColumn_->setSpacing(0);
    version_ = terminal::plainLabel(answer_);
    version_->setObjectName(QStringLiteral("explain-version"));
    version_->setContentsMargins(0, 0, 0, 2);
    closing_ = new BotEventList({.limit = 1, .onSymbol = {}, .catalog = nullptr}, answer_);
    closing_->setObjectName(QStringLiteral("explain-closed-by"));
    closing_->setContentsMargins(0, 2, 0, 6);
    closing_->hide();
    rebalance_ = terminal::plainLabel(answer_);
    rebalance_->setObjectName(QStringLiteral("explain-rebalance"));
    rebalance_->setWordWrap(true);
    rebalance_->setContentsMargins(0, 0, 0, 12);
    noCandidates_ = terminal::plainLabel(answer_);
    noCandidates_->setObjectName(QStringLiteral("explain-no-candidates"));
    noCandidates_->setWordWrap(true);
    for (QWidget* item :
         std::initializer_list<QWidget*>{version_, closing_, rebalance_, noCandidates_})
        answerColumn_->addWidget(item);
    answer_->hide();
    column->addWidget(answer_);
    column->addStretch(1);

    connect(retry_, &QPushButton::clicked, this, [this] { retry(); });
    // refreshLook can run again at a later time and in whatever state the view is then, so it must
    // not assume that an answer exists.
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    refreshLook();
}

// Finds the row by the object name that showAnswer gives it. Null before an answer, for an answer
// without candidates and for a symbol that is not in the table.
QWidget* StrategyExplainView::row(const QString& symbol) const {
    return table_ ? table_->findChild<QWidget*>(QStringLiteral("explain-") + symbol) : nullptr;
}

void StrategyExplainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing finds the state idle, so hiding and showing the view again neither
    // repeats a running call nor drops a failure or an answer.
    if (state_ == State::idle)
        start();
}

void StrategyExplainView::retry() {
    start();
}

void StrategyExplainView::start() {
    // After a failure the state stays failed, which keeps the message and Retry on screen while
    // the new call runs. The state is set before the call because a coroutine that finishes at
    // once has already stored its outcome by the time detach returns.
    if (state_ != State::failed)
        state_ = State::loading;
    // Counts the starts for callsStarted; call_ below is the identity that follow compares.
    ++calls_;
    core::detach(follow(++call_), QStringLiteral("strategy explain"));
    refreshLook();
}

QCoro::Task<void> StrategyExplainView::follow(std::uint64_t call) {
    // The view may be destroyed during the wait, so everything after it goes through this pointer,
    // and what the call needs is copied into locals first.
    const QPointer<StrategyExplainView> self = this;
    // Held here: the call's own closure must outlive the call.
    const StrategyExplainCall explain = explain_;
    const std::int64_t tradeId = tradeId_;
    std::optional<api::StrategyExplainWire> answer;
    // An exception leaves the answer empty, and empty means failure below. The kind of error is
    // not kept.
    try {
        answer = co_await explain(tradeId);
    } catch (...) {
    }
    // If Retry is pressed twice after call 1 failed, calls 2 and 3 run together; call_ is 3, so
    // the result of call 2 is dropped whichever comes first.
    if (!self || call != self->call_)
        co_return;  // closed, or replaced by a retry
    if (answer)
        self->showAnswer(*answer);
    else
        self->showFailure();
}

void StrategyExplainView::showFailure() {
    // A table from an earlier answer is not deleted here; it is hidden together with answer_ until
    // the next answer replaces it.
    state_ = State::failed;
    refreshLook();
}

void StrategyExplainView::showAnswer(const api::StrategyExplainWire& answer) {
    // Both ways out of this method must call refreshLook, since it is what makes answer_ visible
    // for the new state.
    state_ = State::answered;
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto& words = texts.strategyTrading.explain;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    version_->setText(
        words.version({.version = fmt.number(static_cast<double>(answer.version), 0)}));
    // Deleting the card takes its rows along and removes it from the column. The pointer is
    // cleared at once because the answer may bring no new table, and table() and row() read it.
    delete table_;
    table_ = nullptr;
    // A rule's sale says which rule, above the rebalance that weighed the contract last.
    closing_->setData(
        answer.closedBy ? std::vector{*answer.closedBy} : std::vector<api::StrategyEventWire>{},
        {});
    closing_->setVisible(answer.closedBy.has_value());
    // Without a rebalance there are no weighed contracts to list, so the method ends early with
    // neither a table nor the line about missing candidates.
    if (!answer.rebalanceAtMs) {
        rebalance_->setText(words.noRebalance());
        noCandidates_->hide();
        refreshLook();
        return;
    }
    rebalance_->setText(explainRebalanceLine(texts, fmt, *answer.rebalanceAtMs));
    const std::vector<ExplainRow> rows = explainRows(texts, fmt, answer);
    noCandidates_->setVisible(rows.empty());
    noCandidates_->setText(words.noCandidates());
    if (!rows.empty()) {
        auto* card = new QFrame(answer_);
        card->setObjectName(QStringLiteral("explain-table"));
        // The selector names the card, so the border is not inherited by the labels and rows
        // inside it.
        card->setStyleSheet(QStringLiteral("#explain-table{background:%1;border:1px solid %2;"
                                           "border-radius:%3px;}")
                                .arg(argb(theme.chrome.background).name(QColor::HexArgb),
                                     argb(theme.chrome.border).name(QColor::HexArgb))
                                .arg(terminal::TerminalRadius::lg()));
        auto* column = new QVBoxLayout(card);
        // One pixel on each side leaves the border free; a filled row would otherwise paint over
        // it.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        QFont header = interfaceFont(10, QFont::DemiBold);
        header.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        const QColor faint = argb(theme.chrome.textFaint);
        const Qt::Alignment end = Qt::AlignRight | Qt::AlignVCenter;
        column->addWidget(explainRow(
            card, {styledLabel(card, words.columns.symbol().toUpper(), header, faint),
                   styledLabel(card, words.columns.score().toUpper(), header, faint, end),
                   styledLabel(card, words.columns.rank().toUpper(), header, faint, end),
                   styledLabel(card, words.columns.outcome().toUpper(), header, faint)}));
        const terminal::TextStyle symbolStyle = theme.number(
            {.color = strongText(theme).rgba(), .size = 12, .weight = QFont::DemiBold});
        const terminal::TextStyle figureStyle =
            theme.number({.color = strongText(theme).rgba(), .size = 12, .weight = QFont::Medium});
        QColor tradedFill = argb(theme.chrome.accent);
        // Scales the alpha that the accent already has: an opaque accent ends at 0.12, one at half
        // opacity at 0.06.
        tradedFill.setAlphaF(static_cast<float>(tradedFill.alphaF() * kTradedOpacity));
        for (const ExplainRow& row : rows) {
            auto* outcome = new ExplainOutcome(row.outcome, card);
            terminal::setLabelLook(outcome,
                                   interfaceFont(12, row.traded ? QFont::Bold : QFont::Medium),
                                   row.traded ? argb(theme.chrome.accent) : softText(theme));
            QWidget* line = explainRow(
                card,
                {new terminal::SymbolCell(row.symbol, symbolStyle, 14, card),
                 styledLabel(card, row.score, figureStyle.font, figureStyle.color, end),
                 styledLabel(card, row.rank, figureStyle.font, figureStyle.color, end), outcome});
            // This name is the key by which row() finds the line.
            line->setObjectName(QStringLiteral("explain-") + row.symbol);
            if (row.traded) {
                // An auto-filled background is painted with the palette's Window colour, so the
                // fill needs both the flag and the palette entry.
                line->setAutoFillBackground(true);
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, tradedFill);
                line->setPalette(palette);
            }
            column->addWidget(line);
        }
        table_ = card;
        answerColumn_->addWidget(card);
    }
    refreshLook();
}

void StrategyExplainView::refreshLook() {
    // Derives the visible parts from state_, so a method that changes the state has to call it
    // afterwards.
    const i18n::Translations& texts = i18n::t();
    const auto& words = texts.strategyTrading.explain;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    title_->setText(words.title({.symbol = symbol_}));
    terminal::setLabelLook(title_, interfaceFont(15, QFont::Bold), argb(theme.chrome.text));
    const QFont small = interfaceFont(12);
    const QColor soft = softText(theme);
    for (QLabel* label : {message_, version_, rebalance_, noCandidates_})
        terminal::setLabelLook(label, small, soft);
    retry_->setText(texts.common.retry());
    // Idle counts as loading here. The four states split so that exactly one of this row and
    // answer_ is shown.
    failureRow_->setVisible(state_ == State::loading || state_ == State::failed ||
                            state_ == State::idle);
    retry_->setVisible(state_ == State::failed);
    message_->setText(state_ == State::failed ? words.failed() : words.loading());
    answer_->setVisible(state_ == State::answered);
}

QCoro::Task<void> showStrategyExplain(QWidget* context, StrategyExplainCall explain, QString symbol,
                                      std::int64_t tradeId) {
    // The context is needed only up to this point; it is not touched after the wait, when it may
    // be gone.
    terminal::WindowContext* window = context ? WindowContext::find(context) : nullptr;
    if (!window)
        co_return;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("explain-sheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* grip = new QWidget(sheet);
    grip->setObjectName(QStringLiteral("explain-grip"));
    grip->setFixedHeight(kExplainGrip);
    auto* handle = new QFrame(grip);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;")
                              .arg(argb(window->theme().chrome.textFaint).name(QColor::HexArgb)));
    auto* gripRow = new QHBoxLayout(grip);
    gripRow->addWidget(handle, 0, Qt::AlignCenter);
    column->addWidget(grip);
    auto* scroll = new ExplainScroll(sheet);
    scroll->setObjectName(QStringLiteral("explain-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent, as setView hands it to the scroll area. Its call starts when the
    // sheet is shown, not here.
    scroll->setView(new StrategyExplainView(tradeId, std::move(symbol), std::move(explain)));
    column->addWidget(scroll);

    // The two callbacks below hold copies of this completer. Whichever runs first ends the wait,
    // and the later one changes nothing.
    core::Completer<bool> closed;
    terminal::OverlayHost& overlays = window->overlays();
    overlays.showSheet(sheet, {.maxWidth = kExplainSheetWidth,
                               .maxHeight = kExplainSheetHeight,
                               .dismissible = true,
                               .onClosed = [closed]() mutable { closed.tryComplete(true); }});
    // The drag callback can run when the host no longer exists, so it checks this pointer instead
    // of using the reference.
    const QPointer<terminal::OverlayHost> host = &overlays;
    new terminal::SheetDragger(
        *sheet, {.grip = [grip](const QPoint& at) { return grip->geometry().contains(at); },
                 .onDismiss =
                     [host] {
                         if (host)
                             host->closeSheet();
                     },
                 .animations = nullptr,
                 .growth = terminal::growsIn(overlays)});
    // Covers a sheet that is destroyed without being closed, for example along with its window;
    // otherwise the coroutine would wait for good.
    QObject::connect(sheet, &QObject::destroyed, [closed]() mutable { closed.tryComplete(true); });
    const core::SharedTask<bool> done = closed.future();
    co_await done;
}

}  // namespace pm::app::strategy
