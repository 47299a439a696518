/*
 * Shows one proposed strategy as a card and turns its buttons into calls on the session and on the
 * bot's controller. The constructor builds the parts once; after that refresh() derives all that
 * is shown from the proposal, the controller's state and the theme, with proposalActions()
 * deciding which parts appear. A click sets no widget itself: discard and save go to the session,
 * start to the controller, and the card redraws when either reports a change. The card shares the
 * proposal object with the session, while the nested backtest view keeps a copy to compare the
 * next report with.
 */
#include "app/strategy/assistant/ui/proposal_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/chat_entry_texts.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/strategy_diff_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy::ui {

namespace {

using namespace bot_view_style;
using terminal::argb;

// The side and around gaps lie outside the painted border. The constructor's margins and
// paintEvent() both count from them, so the two must keep using the same constants.
constexpr int kCardSide = 12;
constexpr int kCardAround = 6;
constexpr int kCardInside = 10;
constexpr int kCardTitleSize = 12;
constexpr int kCardSmallSize = 11;
constexpr int kCardIconSize = 14;
constexpr int kCardActionGap = 8;
constexpr int kCardContext = 3;
constexpr double kCardChartHeight = 110;
constexpr char16_t kCardTitleGlyph = 0xE359;  // two files compared
constexpr char16_t kCardStartGlyph = 0xE13C;  // play

// The same run, for a card that is refreshed on every change of its session.
bool cardSameBacktest(const api::BacktestReportWire& a, const api::BacktestReportWire& b) {
    // Compares the span, the returns and the flags, and the equity curve by its number of points
    // alone, which keeps the check cheap enough to run on every refresh. Exact comparison of the
    // percentages works because an unchanged report carries the very same values.
    return a.fromMs == b.fromMs && a.splitMs == b.splitMs && a.toMs == b.toMs &&
           a.earlier.returnPercent == b.earlier.returnPercent &&
           a.heldBack.returnPercent == b.heldBack.returnPercent &&
           a.equity.size() == b.equity.size() && a.killedAtMs == b.killedAtMs &&
           a.simulated == b.simulated;
}

// A one pixel line that paints itself from its palette's Window colour, so a new theme only needs
// setCardDividerColour().
QWidget* cardDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

void setCardDividerColour(QWidget* line, const QColor& colour) {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
}

QPushButton* cardButton(const QString& key, bool filled, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    if (filled) {
        // The fill is only flagged here, as a dynamic property. Texts, icons and the enabled state
        // come from ProposalCard::refresh().
        button->setProperty("filled", true);
    } else {
        button->setFlat(true);
    }
    return button;
}

ProposalBotFacts cardBotFacts(const StrategyController& controller) {
    const auto& versions = controller.versions();
    // The first version in the list is taken as the newest, so the controller has to keep its
    // versions newest first. A bot without versions gives no number rather than zero.
    return {.newestVersion = versions.empty()
                                 ? std::nullopt
                                 : std::optional<std::int64_t>(versions.front().version),
            .running = controller.running(),
            .paused = controller.paused(),
            .busy = controller.busy()};
}

// Starts the bot; a refusal shows in the window's snack bar, which is taken before the wait
// because the card may be gone when the answer comes.
QCoro::Task<void> startBotFromCard(QPointer<terminal::OverlayHost> messenger,
                                   QPointer<StrategyController> controller) {
    // Both guarded pointers are taken by value, so they live in the coroutine's own frame and can
    // still be asked after the card is deleted.
    if (!controller) {
        co_return;
    }
    try {
        co_await controller->start();
    } catch (...) {
        // A failure of start() ends here and does not reach the detached caller. If the window
        // closed during the wait, or there was none to begin with, the message is dropped.
        if (messenger) {
            terminal::showSnackBar(*messenger, refusalText(std::current_exception()));
        }
    }
}

}  // namespace

// --- ProposalBacktest

ProposalBacktest::ProposalBacktest(const StrategyProposal& proposal, QWidget* parent)
    : QWidget(parent), proposal_(proposal) {
    setObjectName(QStringLiteral("strategy-proposal-backtest"));
    auto* column = bareColumn(this);
    note_ = terminal::plainLabel(this);
    // The padding belongs to the note and not to the layout, so it disappears when the note is
    // hidden. refresh() gives the layout its own margins once the chart comes.
    note_->setContentsMargins(kCardInside, kCardInside, kCardInside, kCardInside);
    note_->setWordWrap(true);
    column->addWidget(note_);
    refresh();
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
}

void ProposalBacktest::setProposal(const StrategyProposal& proposal) {
    // The order matters: the reports are dereferenced only after both sides were found to have one
    // or both to have none. If the new proposal has a report here, the kept one has it too.
    const bool same =
        proposal.backtesting == proposal_.backtesting &&
        proposal.backtest.has_value() == proposal_.backtest.has_value() &&
        (!proposal.backtest || cardSameBacktest(*proposal.backtest, *proposal_.backtest));
    // A chart must exist exactly when there is a report, so an equal proposal is skipped only
    // while that holds. Without this early return each change of the session would hand the chart
    // and figures the same report again.
    if (same && (chart_ != nullptr) == proposal.backtest.has_value()) {
        return;
    }
    proposal_ = proposal;
    refresh();
}

void ProposalBacktest::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().strategyChat.proposal;
    terminal::setLabelLook(note_, interfaceFont(kCardSmallSize), softText(theme));
    note_->setText(proposal_.backtesting ? texts.backtesting() : texts.notBacktested());
    note_->setVisible(!proposal_.backtest);
    if (!proposal_.backtest) {
        // Deleting a child widget also takes it out of the layout, and deleting null does nothing.
        // The pointers must be cleared, since null is what makes the next report build new
        // widgets.
        delete chart_;
        delete figures_;
        chart_ = nullptr;
        figures_ = nullptr;
        return;
    }
    // The chart and figures are made with the first report; later reports go into the same
    // widgets. The cast relies on the constructor's bareColumn() having installed a vertical box
    // layout.
    if (chart_ == nullptr) {
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->setContentsMargins(kCardInside, 8, kCardInside, kCardInside);
        chart_ = new BacktestChart(*proposal_.backtest, kCardChartHeight, this);
        figures_ = new BacktestFigures(*proposal_.backtest, true, this);
        column->addWidget(chart_);
        column->addSpacing(8);
        column->addWidget(figures_);
        return;
    }
    chart_->setReport(*proposal_.backtest);
    figures_->setReport(*proposal_.backtest);
}

// --- ProposalCard

ProposalCard::ProposalCard(std::shared_ptr<StrategyProposal> proposal, StrategyChatSession& session,
                           QWidget* parent)
    : QWidget(parent), proposal_(std::move(proposal)), session_(session) {
    setObjectName(QStringLiteral("strategy-proposal"));
    auto* column = bareColumn(this);
    // The extra pixel leaves room for the painted border. At the left the line covers x 12 to 13
    // and the children start at 13, so they never paint over it.
    column->setContentsMargins(kCardSide + 1, kCardAround + 1, kCardSide + 1, kCardAround + 1);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(kCardInside, 8, kCardInside, 8);
    titleRow->setSpacing(6);
    titleIcon_ = new QLabel(this);
    titleIcon_->setFixedSize(kCardIconSize, kCardIconSize);
    title_ = terminal::plainLabel(this);
    titleRow->addWidget(titleIcon_);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);

    dividerTop_ = cardDivider(this);
    diff_ = new StrategyDiffView(this);
    diff_->setContext(kCardContext);
    dividerBottom_ = cardDivider(this);
    backtest_ = new ProposalBacktest(*proposal_, this);
    column->addWidget(dividerTop_);
    column->addWidget(diff_);
    column->addWidget(dividerBottom_);
    column->addWidget(backtest_);

    failure_ = terminal::plainLabel(this);
    failure_->setObjectName(QStringLiteral("strategy-proposal-failure"));
    failure_->setWordWrap(true);
    failure_->setContentsMargins(kCardInside, 4, kCardInside, 0);
    column->addWidget(failure_);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(kCardInside, 8, kCardInside, kCardInside);
    actions->setSpacing(kCardActionGap);
    // The stretch pushes the state text and the buttons to the trailing end of the row.
    actions->addStretch(1);
    state_ = terminal::plainLabel(this);
    discard_ = cardButton(QStringLiteral("strategy-proposal-discard"), false, this);
    save_ = cardButton(QStringLiteral("strategy-proposal-save"), true, this);
    start_ = cardButton(QStringLiteral("strategy-proposal-start"), true, this);
    actions->addWidget(state_);
    actions->addWidget(discard_);
    actions->addWidget(save_);
    actions->addWidget(start_);
    column->addLayout(actions);

    connect(discard_, &QPushButton::clicked, this, [this] { session_.discard(proposal_); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // A click handler cannot wait, so the coroutine is detached; what it changes in the
        // proposal reaches the card through the session's change signal.
        core::detach(session_.save(proposal_), QStringLiteral("Bot chat failed: "));
    });
    connect(start_, &QPushButton::clicked, this,
            [this] { core::detach(startBot(), QStringLiteral("Bot chat failed: ")); });
    // The controller supplies the versions and the running, paused and busy flags, and the session
    // changes the proposal in place, so either one alone would leave the card stale. With the card
    // as receiver, both connections end when it is deleted.
    connect(&session_.controller(), &core::ChangeNotifier::changed, this, &ProposalCard::refresh);
    connect(&session_, &core::ChangeNotifier::changed, this, &ProposalCard::refresh);
    // Must come after all parts are made, because refresh() touches every one of them without a
    // null check.
    refresh();
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
}

void ProposalCard::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const StrategyProposal& proposal = *proposal_;
    const ProposalActions actions =
        proposalActions(i18n::t(), proposal, cardBotFacts(session_.controller()));

    terminal::setLabelLook(title_, interfaceFont(kCardTitleSize, QFont::DemiBold),
                           strongText(theme));
    title_->setText(actions.title);
    // The icon is drawn again only when its colour changed. The kept colour starts as an invalid
    // QColor, which equals no theme colour, so the first refresh always draws it.
    if (titleIconColour_ != softText(theme)) {
        titleIconColour_ = softText(theme);
        titleIcon_->setPixmap(
            assistantGlyphIcon(kCardTitleGlyph, titleIconColour_, kCardIconSize, *this)
                .pixmap(kCardIconSize, kCardIconSize));
    }

    // A braced list needs one element type, hence the casts to QWidget.
    for (QWidget* part : {dividerTop_, static_cast<QWidget*>(diff_), dividerBottom_,
                          static_cast<QWidget*>(backtest_)}) {
        part->setVisible(actions.showDiff);
    }
    setCardDividerColour(dividerTop_, argb(theme.chrome.divider));
    setCardDividerColour(dividerBottom_, argb(theme.chrome.divider));
    // Hidden parts are not fed. They keep their last content and get the current one in the same
    // refresh that shows them again.
    if (actions.showDiff) {
        diff_->setTexts(proposal.base, proposal.text);
        backtest_->setProposal(proposal);
    }

    terminal::setLabelLook(failure_, interfaceFont(kCardSmallSize), argb(theme.chart->down));
    failure_->setText(proposal.failure.value_or(QString()));
    // A discarded card keeps only its title and "Discarded".
    failure_->setVisible(proposal.failure.has_value() && !actions.discarded);

    terminal::setLabelLook(state_, interfaceFont(kCardSmallSize),
                           actions.discarded ? softText(theme) : argb(theme.chart->up));
    state_->setText(actions.stateText.value_or(QString()));
    state_->setVisible(actions.stateText.has_value());

    const auto& texts = i18n::t().strategyChat.proposal;
    discard_->setText(texts.discard());
    discard_->setVisible(actions.showDiscard);
    // Discard follows the flag for saving, so both buttons lock and unlock together.
    discard_->setEnabled(actions.saveEnabled);
    save_->setText(actions.saveLabel);
    save_->setVisible(actions.showSave);
    save_->setEnabled(actions.saveEnabled);
    start_->setText(actions.startLabel);
    if (startIconColour_ != argb(theme.chrome.onAccent)) {
        startIconColour_ = argb(theme.chrome.onAccent);
        start_->setIcon(
            assistantGlyphIcon(kCardStartGlyph, startIconColour_, kCardIconSize, *this));
    }
    start_->setVisible(actions.showStart);
    start_->setEnabled(actions.startEnabled);

    // Kept for paintEvent(), which runs at other times and does not work out the actions again.
    discarded_ = actions.discarded;
    update();  // the border: its colour follows the state and the theme
}

void ProposalCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double radius = terminal::TerminalRadius::md();
    // A one pixel pen is centred on its path, so the half pixel puts the line on whole pixels. In
    // a card 400 wide the box runs from 12.5 to 387.5 and the line covers 12 to 13 and 387 to 388.
    const QRectF box = QRectF(rect()).adjusted(kCardSide + 0.5, kCardAround + 0.5, -kCardSide - 0.5,
                                               -kCardAround - 0.5);
    painter.setPen(QPen(argb(discarded_ ? theme.chrome.divider : theme.chrome.border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
}

// Not a coroutine itself: it reads the card's members at once and returns the task of a free
// function, so nothing in the waiting frame refers to the card.
QCoro::Task<void> ProposalCard::startBot() {
    terminal::WindowContext* window = terminal::WindowContext::find(this);
    QPointer<terminal::OverlayHost> messenger = window != nullptr ? &window->overlays() : nullptr;
    return startBotFromCard(messenger, QPointer<StrategyController>(&session_.controller()));
}

}  // namespace pm::app::strategy::ui
