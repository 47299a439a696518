#include "app/strategy/ui/bot_activity_views.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace bot_activity_views {

using terminal::argb;
using terminal::WindowContext;

constexpr char16_t kRebalanceGlyph = 0xE145;
constexpr char16_t kMoreGlyph = 0xE0B7;
constexpr int kPickDot = 6;
constexpr int kPickSymbolWidth = 52;
constexpr QChar kNoBreakSpace(0x00A0);

QFont activityFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor activitySoft(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor activityStrong(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// The separator as it follows a phrase: its trailing blanks go, the line may break after it.
QString phraseSeparator(const i18n::Translations& texts) {
    QString separator = texts.strategy.activity.separator();
    while (!separator.isEmpty() && separator.back().isSpace())
        separator.chop(1);
    return separator;
}

// A phrase that never breaks inside.
QString unbrokenPhrase(QString text) {
    return text.replace(u' ', kNoBreakSpace);
}

std::int64_t activityNowMs(const StrategyController& controller) {
    return controller.clock().nowMilliseconds();
}

// Shows or hides a view that hides itself while it has nothing to show. One without a parent is
// never shown here: that would make it a window of its own.
void showActivityWhen(QWidget& view, bool shown) {
    if (!shown)
        view.hide();
    else if (view.parentWidget() && view.isHidden())
        view.show();
}

// Starts the confirmation of a rebalance; it never fails, so nothing is left to catch.
void startRebalanceNow(QWidget* context, StrategyController& controller) {
    core::detach(confirmRebalanceNow(context, controller), QStringLiteral("rebalance now"));
}

// One pick: the dot, the symbol in a slot at least 52 wide and the sentence; a click opens it.
class PickRowView : public QWidget {
  public:
    explicit PickRowView(QWidget* parent)
        : QWidget(parent),
          dot_(new LineDot(kPickDot, kPickDot + 6, QColor(), this)),
          symbol_(terminal::plainLabel(this)),
          sentence_(terminal::plainLabel(this)) {
        // The dot before the symbol, at the middle of the symbol's line.
        dot_->setObjectName(QStringLiteral("bot-pick-dot"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(0);
        row->addWidget(dot_, 0, Qt::AlignTop);
        row->addSpacing(6);
        symbol_->setMinimumWidth(kPickSymbolWidth);
        row->addWidget(symbol_, 0, Qt::AlignTop);
        row->addSpacing(8);
        sentence_->setWordWrap(true);
        sentence_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(sentence_, 1, Qt::AlignTop);
        setCursor(Qt::PointingHandCursor);
    }

    void show(const api::StrategyPickWire& pick, const QString& sentence,
              const QString& expressions, const terminal::TerminalTheme& theme,
              std::function<void()> onTap) {
        onTap_ = std::move(onTap);
        dot_->setColour(argb(pickStateColor(theme, pick.state)));
        symbol_->setText(pick.symbol);
        terminal::setLabelLook(symbol_, activityFont(12, QFont::DemiBold), activityStrong(theme));
        dot_->setLineHeight(symbol_->fontMetrics().height());
        sentence_->setText(sentence);
        terminal::setLabelLook(sentence_, activityFont(12), argb(theme.chrome.textSecondary));
        // Expressions are the trader's own text as the server echoes it: never markup.
        sentence_->setToolTip(expressions.isEmpty() ? QString()
                                                    : terminal::plainToolTip(expressions));
        setAccessibleName(pick.symbol + u' ' + sentence);
    }

    QString sentence() const { return sentence_->text(); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->pos()))
            onTap_();
        QWidget::mouseReleaseEvent(event);
    }

  private:
    LineDot* dot_;
    QLabel* symbol_;
    QLabel* sentence_;
    std::function<void()> onTap_;
};

// The more menu's one row, 48 high: a press runs its action and closes the menu.
class MenuItemRow : public QWidget {
  public:
    MenuItemRow(QWidget* parent, QLabel*& label) : QWidget(parent) {
        setObjectName(QStringLiteral("bot-more-rebalance"));
        setFixedHeight(BotMoreMenu::kItemHeight);
        setMinimumWidth(180);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        label = terminal::plainLabel(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
    }
    std::function<void()> onPress;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onPress)
            onPress();
        QWidget::mouseReleaseEvent(event);
    }
};

}  // namespace bot_activity_views

// Names unique to this file.
using namespace bot_activity_views;

// --- BotPhrases ---

BotPhrases::BotPhrases(QStringList phrases, std::optional<terminal::TextStyle> style,
                       QWidget* parent)
    : WrappedLabel(parent), phrases_(std::move(phrases)), style_(std::move(style)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotPhrases::setPhrases(const QStringList& phrases) {
    if (phrases == phrases_)
        return;
    phrases_ = phrases;
    refresh();
}

void BotPhrases::refresh() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const terminal::TextStyle look = style_.value_or(
        terminal::TextStyle{.font = activityFont(11), .color = activitySoft(theme)});
    terminal::setLabelLook(this, look.font, look.color);
    // Lines break between phrases; a phrase longer than the whole line breaks between its words.
    const QFontMetrics metrics(look.font);
    const int room = contentsRect().width();
    const auto kept = [&](const QString& phrase) {
        return room > 0 && metrics.horizontalAdvance(phrase) > room ? phrase
                                                                    : unbrokenPhrase(phrase);
    };
    const QString after = unbrokenPhrase(phraseSeparator(texts));
    QStringList pieces;
    for (qsizetype i = 0; i < phrases_.size(); ++i)
        pieces << kept(phrases_[i]) + (i + 1 < phrases_.size() ? after : QString());
    const QString text = pieces.join(u' ');
    if (text != this->text())
        setText(text);
    setAccessibleName(phrases_.join(texts.strategy.activity.separator()));
}

void BotPhrases::setOneLineHint(bool oneLine) {
    if (oneLine != oneLineHint_) {
        oneLineHint_ = oneLine;
        updateGeometry();
    }
}

QSize BotPhrases::sizeHint() const {
    if (!oneLineHint_ || !wordWrap()) {
        return QLabel::sizeHint();
    }
    const QMargins m = contentsMargins();
    const int width =
        QFontMetrics(font()).horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
}

void BotPhrases::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

// --- BotHeartbeat ---

BotHeartbeat::BotHeartbeat(StrategyController& controller, std::optional<terminal::TextStyle> style,
                           QWidget* parent)
    : BotPhrases({}, std::move(style), parent), controller_(controller) {
    setObjectName(QStringLiteral("bot-heartbeat"));
    listener_ = controller_.addListener([this] { redraw(); });
    // Only the relative times move between the controller's changes.
    redraw_ = controller_.clock().periodic(kRedrawInterval, [this] { redraw(); });
    WindowContext::followLanguage(*this, [this] { redraw(); });
    redraw();
}

void BotHeartbeat::redraw() {
    setPhrases(heartbeatParts(i18n::t(), i18n::Fmt::current(), heartbeatTimesOf(controller_),
                              activityNowMs(controller_)));
}

// --- BotVersionLabel ---

BotVersionLabel::BotVersionLabel(StrategyController& controller,
                                 std::optional<terminal::TextStyle> style, QWidget* parent)
    : WrappedLabel(parent), controller_(controller), style_(std::move(style)) {
    setObjectName(QStringLiteral("bot-version"));
    setWordWrap(true);
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotVersionLabel::refresh() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const BotVersions versions = botVersionsOf(controller_);
    parts_ = botVersionParts(texts, i18n::Fmt::current(), versions, activityNowMs(controller_));
    const terminal::TextStyle look = style_.value_or(
        theme.number({.color = theme.chart->textSoft.value_or(theme.chart->text), .size = 11}));
    terminal::setLabelLook(this, look.font, look.color);
    // "v3" starts where the page's lines start, also in a right-to-left language.
    setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                 Qt::AlignVCenter);
    if (parts_.size() < 2) {
        setTextFormat(Qt::PlainText);
        setText(parts_.isEmpty() ? QString() : parts_.front());
        setToolTip(QString());
        setAccessibleName(text());
        return;
    }
    // Two parts: the waiting version in the warning colour.
    const QString first = parts_[0] + phraseSeparator(texts) + u' ';
    setSpannedText(first + parts_[1], {{.start = first.size(),
                                        .length = parts_[1].size(),
                                        .colour = argb(theme.chrome.warning)}});
    setAccessibleName(parts_.join(texts.strategy.activity.separator()));
    setToolTip(terminal::plainToolTip(
        texts.strategy.pending.detail({.trading = versions.tradingVersion.value_or(0),
                                       .version = versions.pendingVersion.value_or(0)})));
}

// --- BotPickList ---

BotPickList::BotPickList(StrategyController& controller,
                         std::function<void(const QString&)> onSymbol, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      onSymbol_(std::move(onSymbol)),
      column_(new QVBoxLayout(this)),
      empty_(terminal::plainLabel(this)) {
    setObjectName(QStringLiteral("bot-picks"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    empty_->setWordWrap(true);
    column_->addWidget(empty_);
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

BotPickList::~BotPickList() = default;

QWidget* BotPickList::rowView(std::size_t index) const {
    return index < shown_ ? rows_[index] : nullptr;
}

QString BotPickList::rowSentence(std::size_t index) const {
    return index < shown_ ? static_cast<PickRowView*>(rows_[index])->sentence() : QString();
}

void BotPickList::refresh() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const std::optional<api::StrategyStatusWire>& status = controller_.status();
    const std::vector<api::StrategyPickWire> picks =
        status && status->picks ? *status->picks : std::vector<api::StrategyPickWire>{};
    empty_->setText(texts.strategy.activity.noPicks());
    terminal::setLabelLook(empty_, activityFont(12), activitySoft(theme));
    // Before the bot's first rebalance there is no last rebalance to have picked nothing.
    empty_->setVisible(picks.empty() && status && status->lastRebalanceMs.has_value());
    // Row widgets are kept and refilled; only their number changes.
    while (rows_.size() < picks.size()) {
        auto* row = new PickRowView(this);
        row->setObjectName(QStringLiteral("bot-pick-%1").arg(rows_.size()));
        column_->addWidget(row);
        rows_.push_back(row);
    }
    const std::int64_t nowMs = activityNowMs(controller_);
    const terminal::ContractCatalog& catalog = terminal::ContractCatalog::instance();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto* row = static_cast<PickRowView*>(rows_[i]);
        row->setVisible(i < picks.size());
        if (i >= picks.size())
            continue;
        const api::StrategyPickWire& pick = picks[i];
        row->show(pick, pickSentence(texts, i18n::Fmt::current(), pick, catalog, nowMs),
                  pickExpressions(pick), theme, [this, symbol = pick.symbol] {
                      if (onSymbol_)
                          onSymbol_(symbol);
                  });
    }
    shown_ = picks.size();
}

// --- LastRebalanceCard ---

LastRebalanceCard::LastRebalanceCard(StrategyController& controller, QWidget* parent)
    : BotCard(nullptr, 12, parent),
      controller_(controller),
      caption_(new BotCaption(QString(), nullptr, this)),
      sentence_(terminal::plainLabel(this)),
      lines_(new QVBoxLayout) {
    setObjectName(QStringLiteral("bot-last-rebalance"));
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(caption_);
    sentence_->setWordWrap(true);
    column->addWidget(sentence_);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(3);
    column->addLayout(lines_);
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

std::vector<QLabel*> LastRebalanceCard::lines() const {
    return {lineViews_.begin(), lineViews_.begin() + static_cast<std::ptrdiff_t>(shownLines_)};
}

void LastRebalanceCard::refresh() {
    const std::optional<api::StrategyEventWire> last = controller_.lastRebalance();
    showActivityWhen(*this, last.has_value());
    if (!last)
        return;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const LastRebalanceText card =
        lastRebalanceText(i18n::t(), i18n::Fmt::current(), terminal::ContractCatalog::instance(),
                          *last, activityNowMs(controller_));
    caption_->setText(card.caption);
    sentence_->setText(card.sentence);
    terminal::setLabelLook(sentence_, activityFont(12), argb(theme.chrome.textSecondary));
    while (lineViews_.size() < card.lines.size()) {
        QLabel* line = terminal::plainLabel(this);
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("bot-last-rebalance-line-%1").arg(lineViews_.size()));
        if (lineViews_.empty())
            lines_->addSpacing(3);
        lines_->addWidget(line);
        lineViews_.push_back(line);
    }
    for (std::size_t i = 0; i < lineViews_.size(); ++i) {
        QLabel* line = lineViews_[i];
        line->setVisible(i < card.lines.size());
        if (i >= card.lines.size())
            continue;
        line->setText(card.lines[i].text);
        line->setToolTip(card.lines[i].expression.isEmpty()
                             ? QString()
                             : terminal::plainToolTip(card.lines[i].expression));
        terminal::setLabelLook(line, activityFont(11), activitySoft(theme));
    }
    shownLines_ = card.lines.size();
}

// --- RebalanceNowButton ---

RebalanceNowButton::RebalanceNowButton(StrategyController& controller, QWidget* parent)
    : QPushButton(parent), controller_(controller) {
    setObjectName(QStringLiteral("bot-rebalance-now"));
    setFlat(false);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] { startRebalanceNow(this, controller_); });
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void RebalanceNowButton::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    setText(rebalanceNowLabel(i18n::t(), botVersionsOf(controller_)));
    setAccessibleName(text());
    setIcon(terminal::lucideIcon(kRebalanceGlyph, 16, activityStrong(theme), this));
    setIconSize(QSize(16, 16));
    setEnabled(!controller_.busy());
}

// --- BotMoreMenu ---

BotMoreMenu::BotMoreMenu(StrategyController& controller, QWidget* parent)
    : QToolButton(parent), controller_(controller), menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("bot-more"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // The glyph says there is a menu; no arrow beside it.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    menu_->setObjectName(QStringLiteral("bot-more-menu"));
    auto* action = new QWidgetAction(menu_);
    auto* row = new MenuItemRow(menu_, itemLabel_);
    item_ = row;
    action->setDefaultWidget(row);
    menu_->addAction(action);
    row->onPress = [action] { action->trigger(); };
    connect(action, &QAction::triggered, this, [this] {
        menu_->close();
        startRebalanceNow(this, controller_);
    });
    setMenu(menu_);
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotMoreMenu::refresh() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const std::optional<api::StrategyStatusWire>& status = controller_.status();
    showActivityWhen(*this, controller_.running() && status && status->available);
    setEnabled(!controller_.busy());
    setToolTip(texts.strategy.activity.more());
    setAccessibleName(texts.strategy.activity.more());
    setIcon(terminal::lucideIcon(kMoreGlyph, 16, activitySoft(theme), this));
    setIconSize(QSize(16, 16));
    const QString label = rebalanceNowLabel(texts, botVersionsOf(controller_));
    itemLabel_->setText(label);
    item_->setAccessibleName(label);
    terminal::setLabelLook(itemLabel_, activityFont(13), activityStrong(theme));
    menu_->actions().front()->setText(label);
}

}  // namespace pm::app::strategy
