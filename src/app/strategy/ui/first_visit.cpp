#include "app/strategy/ui/first_visit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/rule_text.h"
#include "app/strategy/ui/strategy_chat_host.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace first_visit_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr std::array<const char*, 10> kFirstVisitCardKeys = {
    "universe",       "score",          "scoreAscending",  "pickTop", "rebalanceHourly",
    "rebalanceEvery", "rebalanceDaily", "rebalanceWeekly", "enter",   "stop"};

constexpr char16_t kFirstVisitAiGlyph = 0xE412;
constexpr char16_t kFirstVisitWriteGlyph = 0xE172;
constexpr int kFirstVisitCardInset = 14;
constexpr int kFirstVisitIconSize = 20;
constexpr int kFirstVisitStarterGap = 12;
constexpr int kFirstVisitPhoneGap = 10;
constexpr int kFirstVisitChartHeight = 90;

QFont firstVisitTitleFont(const terminal::TerminalTheme& theme, bool compact) {
    QFont font(terminal::displayFontOf(theme.style));
    font.setPixelSize(compact ? 20 : 28);
    font.setWeight(QFont::Medium);
    return font;
}

// The desktop's content: at most kMaxContentWidth wide and centred, with 32 at the sides when
// narrower.
class FirstVisitCentred : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!layout())
            return;
        const int left = std::max(32, (width() - FirstVisit::kMaxContentWidth) / 2);
        const int right = std::max(32, width() - FirstVisit::kMaxContentWidth - left);
        if (layout()->contentsMargins().left() != left ||
            layout()->contentsMargins().right() != right)
            layout()->setContentsMargins(left, 28, right, 32);
    }
};

RuleText* ruleSentence(const api::StrategyRuleWire& rule, const QColor& colour, QWidget* parent) {
    auto* sentence = new RuleText(rule, {.font = interfaceFont(11), .color = colour}, parent);
    sentence->setObjectName(QStringLiteral("template-rule"));
    // Remembers the colour it was made with.
    QPalette shade = sentence->palette();
    shade.setColor(QPalette::WindowText, colour);
    sentence->setPalette(shade);
    return sentence;
}

QScrollArea* firstVisitScroll(QWidget* owner, QWidget* content) {
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("first-visit-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    bareColumn(owner)->addWidget(scroll);
    return scroll;
}

}  // namespace first_visit_parts

using namespace first_visit_parts;

bool isTemplateCardRule(const QString& key) {
    return std::any_of(kFirstVisitCardKeys.begin(), kFirstVisitCardKeys.end(),
                       [&key](const char* shown) { return key == QLatin1String(shown); });
}

// --- TemplateCard ---

TemplateCard::TemplateCard(api::StrategyTemplateWire strategyTemplate, std::function<void()> onUse,
                           QWidget* parent)
    : QWidget(parent), template_(std::move(strategyTemplate)), onUse_(std::move(onUse)) {
    setObjectName(QStringLiteral("template-") + template_.id);
    auto* body = new QWidget;
    auto* column = bareColumn(body);
    name_ = terminal::plainLabel(body);
    name_->setObjectName(QStringLiteral("template-name"));
    name_->setWordWrap(true);
    name_->setText(template_.name);
    column->addWidget(name_);
    column->addSpacing(8);
    for (const api::StrategyRuleWire& rule : template_.rules) {
        if (!isTemplateCardRule(rule.key))
            continue;
        listed_.push_back(rule);
        RuleText* sentence =
            ruleSentence(rule, argb(WindowContext::themeOf(parent).chrome.textSecondary), body);
        column->addWidget(sentence);
        sentences_.push_back(sentence);
        column->addSpacing(3);
    }
    column->addSpacing(10);
    if (template_.backtest) {
        auto* chart = new BacktestChart(*template_.backtest, kFirstVisitChartHeight, body);
        chart->setObjectName(QStringLiteral("template-chart"));
        column->addWidget(chart);
        column->addSpacing(10);
        auto* figures = new BacktestFigures(*template_.backtest, true, body);
        figures->setObjectName(QStringLiteral("template-figures"));
        column->addWidget(figures);
    } else {
        noBacktest_ = terminal::plainLabel(body);
        noBacktest_->setObjectName(QStringLiteral("template-no-backtest"));
        noBacktest_->setWordWrap(true);
        column->addWidget(noBacktest_);
    }
    column->addSpacing(12);
    use_ = new QPushButton(body);
    use_->setObjectName(QStringLiteral("template-use"));
    use_->setProperty("filled", true);
    column->addWidget(use_, 0, Qt::AlignRight);
    // A card stretched to a taller neighbour keeps its content at the top.
    column->addStretch(1);
    connect(use_, &QPushButton::clicked, this, [this] {
        if (onUse_)
            onUse_();
    });
    bareColumn(this)->addWidget(new BotCard(body, std::nullopt, this));
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    refreshLook();
}

void TemplateCard::refreshLook() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    terminal::setLabelLook(name_, interfaceFont(15, QFont::DemiBold), argb(theme.chrome.text));
    name_->setToolTip(terminal::plainToolTip(template_.name));
    // A sentence keeps the colour it was made with: a new theme makes them again.
    const QColor secondary = argb(theme.chrome.textSecondary);
    for (RuleText*& sentence : sentences_) {
        if (sentence->palette().color(QPalette::WindowText) == secondary)
            continue;
        RuleText* made = ruleSentence(sentence->rule(), secondary, sentence->parentWidget());
        delete sentence->parentWidget()->layout()->replaceWidget(sentence, made);
        delete sentence;
        sentence = made;
    }
    if (noBacktest_) {
        noBacktest_->setText(texts.strategy.firstVisit.noBacktest());
        terminal::setLabelLook(noBacktest_, interfaceFont(11), softText(theme));
    }
    use_->setText(texts.strategy.firstVisit.useThis());
}

// --- ActionCard ---

ActionCard::ActionCard(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kFirstVisitCardInset, kFirstVisitCardInset, kFirstVisitCardInset,
                            kFirstVisitCardInset);
    row->setSpacing(12);
    icon_ = terminal::plainLabel(this);
    icon_->setFixedSize(kFirstVisitIconSize, kFirstVisitIconSize);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* words = new QWidget(this);
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = bareColumn(words);
    title_ = terminal::plainLabel(words);
    title_->setWordWrap(true);
    detail_ = terminal::plainLabel(words);
    detail_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(4);
    column->addWidget(detail_);
    row->addWidget(words, 1, Qt::AlignTop);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap)
            options_.onTap();
    });
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    refreshLook();
}

void ActionCard::refreshLook() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const QColor iconColour = options_.highlighted ? argb(theme.chrome.accent) : softText(theme);
    icon_->setPixmap(terminal::lucideIcon(options_.icon, kFirstVisitIconSize, iconColour, this)
                         .pixmap(kFirstVisitIconSize, kFirstVisitIconSize));
    const QString title = options_.title ? options_.title() : QString();
    title_->setText(title);
    detail_->setText(options_.detail ? options_.detail() : QString());
    setText(title);
    setAccessibleName(title);
    terminal::setLabelLook(title_, interfaceFont(13, QFont::DemiBold), argb(theme.chrome.text));
    terminal::setLabelLook(detail_, interfaceFont(11), softText(theme));
    updateGeometry();
    update();
}

QSize ActionCard::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

QSize ActionCard::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

int ActionCard::heightForWidth(int width) const {
    return layout() ? layout()->heightForWidth(width) : -1;
}

void ActionCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = terminal::TerminalRadius::lg();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, argb(theme.chrome.background));
    if (isDown() || underMouse()) {
        QColor ink = argb(theme.chrome.highlight);
        if (!isDown())
            ink.setAlphaF(ink.alphaF() * 0.5);
        painter.fillPath(shape, ink);
    }
    painter.setPen(
        QPen(options_.highlighted ? argb(theme.chrome.accent) : argb(theme.chrome.border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// --- FirstVisit ---

FirstVisit::FirstVisit(StrategyController& controller, FirstVisitOptions options, QWidget* parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
    setObjectName(QStringLiteral("first-visit"));
    QWidget* content = options_.compact ? new QWidget : new FirstVisitCentred;
    content->setObjectName(QStringLiteral("first-visit-content"));
    content->setAutoFillBackground(false);
    firstVisitScroll(this, content)->viewport()->setAutoFillBackground(false);

    title_ = terminal::plainLabel(content);
    title_->setObjectName(QStringLiteral("first-visit-title"));
    title_->setWordWrap(true);
    subtitle_ = terminal::plainLabel(content);
    subtitle_->setObjectName(QStringLiteral("first-visit-subtitle"));
    subtitle_->setWordWrap(true);
    caption_ = new BotCaption(QString(), nullptr, content);
    caption_->setObjectName(QStringLiteral("first-visit-starters"));

    loadingBar_ = new QProgressBar(content);
    loadingBar_->setObjectName(QStringLiteral("first-visit-loading"));
    loadingBar_->setRange(0, 0);
    loadingBar_->setTextVisible(false);
    loadingBar_->setFixedHeight(4);
    failureRow_ = new QWidget(content);
    failureRow_->setObjectName(QStringLiteral("first-visit-failed"));
    auto* failure = new QHBoxLayout(failureRow_);
    failure->setContentsMargins(0, 0, 0, 0);
    failureText_ = terminal::plainLabel(failureRow_);
    failureText_->setWordWrap(true);
    retry_ = new QPushButton(failureRow_);
    retry_->setObjectName(QStringLiteral("first-visit-retry"));
    retry_->setFlat(true);
    failure->addWidget(failureText_, 1);
    failure->addWidget(retry_);
    connect(retry_, &QPushButton::clicked, this,
            [this] { core::detach(controller_.refresh(), QStringLiteral("first visit")); });

    buildWithAi_ = new ActionCard(
        {.icon = kFirstVisitAiGlyph,
         .title = [] { return i18n::t().strategy.firstVisit.buildWithAi(); },
         .detail = [] { return i18n::t().strategy.firstVisit.buildWithAiDetail(); },
         .onTap = [this] { core::detach(buildWithAi(), QStringLiteral("first visit")); },
         .highlighted = true},
        content);
    buildWithAi_->setObjectName(QStringLiteral("first-visit-build-with-ai"));
    writeOwn_ =
        new ActionCard({.icon = kFirstVisitWriteGlyph,
                        .title = [] { return i18n::t().strategy.firstVisit.writeOwn(); },
                        .detail = [] { return i18n::t().strategy.firstVisit.writeOwnDetail(); },
                        .onTap = [this] { writeOwn(); },
                        .highlighted = false},
                       content);
    writeOwn_->setObjectName(QStringLiteral("first-visit-write-own"));

    auto* header = new QVBoxLayout;
    header->setSpacing(0);
    header->addWidget(title_);
    header->addSpacing(6);
    header->addWidget(subtitle_);
    header->addSpacing(20);

    if (options_.compact) {
        auto* column = new QVBoxLayout(content);
        compactColumn_ = column;
        column->setContentsMargins(12, 12, 12, 24);
        column->setSpacing(0);
        column->addLayout(header);
        column->addWidget(buildWithAi_);
        column->addSpacing(kFirstVisitPhoneGap);
        column->addWidget(writeOwn_);
        column->addSpacing(2 * kFirstVisitPhoneGap);
        column->addWidget(caption_);
        starters_ = new QVBoxLayout;
        starters_->setSpacing(kFirstVisitPhoneGap);
        starters_->setContentsMargins(0, 0, 0, kFirstVisitPhoneGap);
        column->addLayout(starters_);
        column->addStretch(1);
    } else {
        auto* outer = new QHBoxLayout(content);
        outer->setContentsMargins(32, 28, 32, 32);
        auto* inner = new QWidget(content);
        inner->setObjectName(QStringLiteral("first-visit-column"));
        inner->setMaximumWidth(kMaxContentWidth);
        outer->addWidget(inner, 0, Qt::AlignTop);
        for (QWidget* child : std::initializer_list<QWidget*>{
                 title_, subtitle_, caption_, loadingBar_, failureRow_, buildWithAi_, writeOwn_})
            child->setParent(inner);
        auto* column = bareColumn(inner);
        column->addLayout(header);
        column->addWidget(caption_);
        starters_ = new QHBoxLayout;
        starters_->setSpacing(kFirstVisitStarterGap);
        column->addLayout(starters_);
        column->addSpacing(16);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(kFirstVisitStarterGap);
        for (ActionCard* card : {buildWithAi_, writeOwn_}) {
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            actions->addWidget(card, 1, Qt::AlignTop);
        }
        column->addLayout(actions);
    }
    starters_->addWidget(loadingBar_, 1, options_.compact ? Qt::Alignment() : Qt::AlignTop);
    starters_->addWidget(failureRow_, 1);

    listening_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    refreshLook();
}

void FirstVisit::setBottomInset(int inset) {
    if (compactColumn_)
        compactColumn_->setContentsMargins(12, 12, 12, std::max(0, inset) + 24);
}

void FirstVisit::refresh() {
    refreshStarters();
}

void FirstVisit::refreshStarters() {
    const auto& templates = controller_.templates();
    loadingBar_->setVisible(!templates && !controller_.error());
    failureRow_->setVisible(!templates && controller_.error());
    const std::vector<api::StrategyTemplateWire> wanted =
        templates ? *templates : std::vector<api::StrategyTemplateWire>{};
    if (wanted == shown_)
        return;
    // Later: a card may be the one whose Use this is being handled.
    for (TemplateCard* card : cards_) {
        card->hide();
        starters_->removeWidget(card);
        card->deleteLater();
    }
    cards_.clear();
    shown_ = wanted;
    for (const api::StrategyTemplateWire& each : shown_) {
        auto* card = new TemplateCard(
            each, [this, each] { controller_.useTemplate(each); }, loadingBar_->parentWidget());
        if (!options_.compact)
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        starters_->addWidget(card, 1);
        cards_.push_back(card);
    }
}

void FirstVisit::refreshLook() {
    const i18n::Translations& texts = i18n::t();
    const auto& words = texts.strategy.firstVisit;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    title_->setText(words.title());
    terminal::setLabelLook(title_, firstVisitTitleFont(theme, options_.compact),
                           argb(theme.chrome.text));
    subtitle_->setText(words.subtitle());
    terminal::setLabelLook(subtitle_, interfaceFont(12), softText(theme));
    caption_->setText(words.starters());
    failureText_->setText(words.templatesFailed());
    terminal::setLabelLook(failureText_, interfaceFont(12), softText(theme));
    retry_->setText(texts.common.retry());
    refreshStarters();
}

void FirstVisit::writeOwn() {
    controller_.compose();
    if (options_.onWrite)
        options_.onWrite();
}

QCoro::Task<void> FirstVisit::buildWithAi() {
    const QPointer<FirstVisit> self(this);
    const bool ready = co_await chat_host::connect(this);
    if (!self || !ready)
        co_return;
    controller_.compose();
    if (options_.onChat)
        options_.onChat();
}

}  // namespace pm::app::strategy
