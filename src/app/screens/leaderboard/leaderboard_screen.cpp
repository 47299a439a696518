/*
 * Shows a ranking for one chosen period and keeps it current. A poll, a retry click or a change of
 * period leads to load(), which starts fetch(); the reply lands in rows_ or failed_, and refresh()
 * then redraws from those fields. Texts, colours and layout direction are set in refresh(), so it
 * can run again after a change of width or window context. The body below the subtitle is costlier
 * and is redone by refreshBody() only while bodyStale_ is set, so code that changes what the body
 * shows must set that flag before calling refresh().
 */
#include "app/screens/leaderboard/leaderboard_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/framed_message.h"
#include "app/screens/leaderboard/leader_board.h"
#include "app/screens/leaderboard/leaderboard_texts.h"
#include "app/screens/profile/trader_profile_view.h"
#include "app/screens/screen_frame.h"
#include "app/screens/shown_poller.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::screens {

namespace leaderboard_screen {

// Built anew on each call, so the labels come from the translations in force at that moment.
std::vector<std::pair<api::LeaderPeriod, QString>> periodOptions() {
    const auto& texts = i18n::t().ranks.period;
    return {{api::LeaderPeriod::day, texts.day()},
            {api::LeaderPeriod::week, texts.week()},
            {api::LeaderPeriod::all, texts.all()}};
}

}  // namespace leaderboard_screen

// Builds the widget tree once and leaves texts, fonts and colours to the refresh() at the end,
// which needs the header, subtitle and message widgets to exist already.
LeaderboardScreen::LeaderboardScreen(bool page, LeaderboardScreenOptions options, QWidget* parent)
    : QWidget(parent), page_(page), options_(std::move(options)) {
    setObjectName(QStringLiteral("leaderboard-screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("leaderboard-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The column is fitted to the viewport width; a table wider than that scrolls sideways inside
    // the board itself.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* surface = new QWidget(scroll);
    auto* centre = new QHBoxLayout(surface);
    centre->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(surface);
    centre->addWidget(column_, 1);
    scroll->setWidget(surface);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);

    header_ = new QWidget(column_);
    auto* header = new QBoxLayout(QBoxLayout::LeftToRight, header_);
    header->setContentsMargins(0, 0, 0, 0);
    title_ = terminal::plainLabel(header_);
    title_->setObjectName(QStringLiteral("leaderboard-title"));
    title_->setVisible(page_);
    choice_ = new terminal::SegmentedChoiceOf<api::LeaderPeriod>(
        leaderboard_screen::periodOptions(), period_, false, header_);
    choice_->setObjectName(QStringLiteral("leaderboard-period"));
    choice_->onChanged = [this](api::LeaderPeriod period) { select(period); };
    header->addWidget(title_, 1);
    header->addWidget(choice_);
    columnLayout_->addWidget(header_);
    columnLayout_->addSpacing(6);
    subtitle_ = terminal::plainLabel(column_);
    subtitle_->setObjectName(QStringLiteral("leaderboard-subtitle"));
    subtitle_->setWordWrap(true);
    columnLayout_->addWidget(subtitle_);
    columnLayout_->addSpacing(24);

    // The frame stays in the layout even while hidden, because refreshBody() uses its position to
    // place the board.
    const FramedMessage message = framedMessage(column_, QStringLiteral("leaderboard-message"), 24);
    messageFrame_ = message.frame;
    message_ = message.text;
    retry_ = message.retry;
    retry_->setObjectName(QStringLiteral("leaderboard-retry"));
    connect(retry_, &QPushButton::clicked, this, [this] { load(); });
    columnLayout_->addWidget(messageFrame_);
    // Takes up the spare height, so a short board or message stays at the top.
    columnLayout_->addStretch(1);

    poller_ = new ShownPoller(
        *this, {.interval = kPollInterval, .load = [this] { load(); }, .timers = options_.clock});
    // The rows are unchanged here, but the body's texts and colours may not be, so it has to be
    // marked stale or refresh() would skip it.
    terminal::WindowContext::keepFollowing(*this, [this] {
        bodyStale_ = true;
        refresh();
    });
    refresh();
}

LeaderboardScreen::~LeaderboardScreen() = default;

bool LeaderboardScreen::ticking() const {
    return poller_ != nullptr && poller_->ticking();
}

api::EndpointExchange& LeaderboardScreen::exchange() const {
    return options_.exchange != nullptr ? *options_.exchange : auth::client().exchange;
}

core::Clock& LeaderboardScreen::clock() const {
    return options_.clock != nullptr ? *options_.clock : core::Clock::system();
}

// Only crossing kNarrowWidth changes the header's arrangement; other widths just need new margins.
// A width equal to the limit counts as wide.
void LeaderboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if ((width() < kNarrowWidth) != narrow_) {
        refresh();
    } else {
        placeColumn();
    }
}

// Reads narrow_, so refresh() updates that field before calling this. The inset is added to the
// computed bottom margin, not put in its place.
void LeaderboardScreen::placeColumn() {
    QMargins margins = columnMargins(width(), kMaxWidth, narrow_, {16, 16, 16, 16});
    margins.setBottom(margins.bottom() + bottomInset_);
    columnLayout_->setContentsMargins(margins);
}

// A negative inset counts as 0, so the bottom margin never shrinks below the computed one.
void LeaderboardScreen::setBottomInset(int inset) {
    bottomInset_ = std::max(0, inset);
    placeColumn();
}

void LeaderboardScreen::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    narrow_ = width() < kNarrowWidth;
    placeColumn();
    auto* header = static_cast<QBoxLayout*>(header_->layout());
    header->setDirection(narrow_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    header->setSpacing(narrow_ ? 12 : 16);
    // Stacked, the empty alignment lets title and choice fill the header's width; side by side,
    // both sit on its bottom edge.
    header->setAlignment(title_, narrow_ ? Qt::Alignment() : Qt::AlignBottom);
    header->setAlignment(choice_, narrow_ ? Qt::Alignment() : Qt::AlignBottom);
    choice_->setFill(narrow_);
    choice_->setOptions(leaderboard_screen::periodOptions());
    // The selection is set again from period_, which stays the one source for it after the options
    // are replaced.
    choice_->setSelectedValue(period_);
    title_->setText(texts.ranks.title());
    QFont display = screenFont(font(), 28, QFont::Medium);
    display.setFamily(terminal::displayFontOf(theme.style));
    terminal::setLabelLook(title_, display, terminal::argb(theme.textPrimary()));
    const QTimeZone zone = options_.zone.value_or(QTimeZone::systemTimeZone());
    subtitle_->setText(
        texts.ranks.subtitle({.span = leaderSpan(texts, i18n::Fmt::current(), period_,
                                                 clock().nowMilliseconds(), zone)}));
    terminal::setLabelLook(subtitle_, screenFont(font(), 12), terminal::argb(theme.textMuted()));
    // A resize alone leaves the flag unset, so the board keeps its rows and does its own layout.
    if (bodyStale_) {
        refreshBody();
    }
}

void LeaderboardScreen::refreshBody() {
    bodyStale_ = false;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    // No value in rows_ means no reply for this period yet, while an empty list is a reply without
    // traders. The first gives the loading or failed text, the second the period's own empty text.
    if (rows_ && !rows_->empty()) {
        messageFrame_->hide();
        if (board_ != nullptr) {
            board_->setRows(*rows_);
            return;
        }
        board_ = new LeaderBoard(
            *rows_, options_.avatar, [this](const api::LeaderRow& row) { openRow(row); }, column_);
        // Goes in directly above the hidden message frame, and so above the stretch too.
        columnLayout_->insertWidget(columnLayout_->indexOf(messageFrame_), board_);
        return;
    }
    // Deleting the widget also takes it out of the layout; the null pointer makes the next
    // non-empty reply build a new board.
    delete board_;
    board_ = nullptr;
    QString text;
    if (!rows_) {
        text = failed_ ? texts.ranks.loadFailed() : texts.ranks.loading();
    } else {
        text = period_ == api::LeaderPeriod::day    ? texts.ranks.empty.day()
               : period_ == api::LeaderPeriod::week ? texts.ranks.empty.week()
                                                    : texts.ranks.empty.all();
    }
    message_->setText(text);
    terminal::setLabelLook(message_, screenFont(font(), 13), terminal::argb(theme.textMuted()));
    retry_->setText(texts.common.retry());
    // Retry is offered only when there is nothing to show and the last attempt failed, not while
    // loading or for an empty ranking.
    retry_->setVisible(!rows_ && failed_);
    messageFrame_->show();
}

void LeaderboardScreen::select(api::LeaderPeriod period) {
    if (period == period_) {
        return;
    }
    period_ = period;
    // Dropping the rows keeps the old period's ranking from standing under the new period's
    // subtitle; the loading text shows until a reply comes.
    rows_.reset();
    failed_ = false;
    bodyStale_ = true;
    refresh();
    load();
}

void LeaderboardScreen::load() {
    core::detach(fetch(period_), QStringLiteral("leaderboard: "));
}

// The period is taken by value, so the coroutine still knows what it asked for after period_ has
// moved on.
QCoro::Task<void> LeaderboardScreen::fetch(api::LeaderPeriod period) {
    const core::LifeGuard alive = life_.guard();
    std::optional<std::vector<api::LeaderRow>> reply;
    try {
        reply = co_await exchange().leaderboard(period, kLimit);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("leaderboard: load failed: ") + QString::fromUtf8(e.what()));
    }
    // The guard is tested first because period_ may not be read once the screen is destroyed. If
    // day is requested and week chosen before the reply, day differs from week and the reply is
    // dropped.
    if (!alive || period != period_) {
        co_return;  // the screen went, or another period is chosen now
    }
    if (reply) {
        rows_ = std::move(reply);
        failed_ = false;
    } else if (!rows_) {
        // Failure is recorded only while no rows are held, which is what brings up the failed text
        // and the retry button.
        failed_ = true;
    } else {
        co_return;  // a failed refresh keeps the board as it is
    }
    bodyStale_ = true;
    refresh();
}

// A given onOpen replaces the built-in trader profile entirely; both receive the period the row
// was ranked in.
void LeaderboardScreen::openRow(const api::LeaderRow& row) {
    if (options_.onOpen) {
        options_.onOpen(row, period_);
        return;
    }
    core::detach(showTraderProfile(this, period_, row, {.avatar = options_.avatar}),
                 QStringLiteral("leaderboard: "));
}

}  // namespace pm::app::screens
