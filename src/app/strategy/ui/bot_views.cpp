#include "app/strategy/ui/bot_views.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_events.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy {

namespace {

using terminal::argb;
using terminal::WindowContext;

constexpr int kBotStateDot = 8;
constexpr int kBotStateGap = 6;
constexpr char16_t kBotClosedGlyph = 0xE10B;

QFont botViewFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

QColor botSoftText(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor botStrongText(const terminal::TerminalTheme& theme) {
    return argb(theme.chart->textStrong.value_or(theme.chart->text));
}

}  // namespace

// --- LineDot ---

LineDot::LineDot(int diameter, int lineHeight, QColor colour, QWidget* parent)
    : QWidget(parent), diameter_(diameter), colour_(std::move(colour)) {
    setFixedSize(diameter, std::max(diameter, lineHeight));
}

void LineDot::setLineHeight(int height) {
    setFixedHeight(std::max(diameter_, height));
}

void LineDot::setColour(const QColor& colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void LineDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(0, (height() - diameter_) / 2.0, diameter_, diameter_));
}

// --- PnlText ---

PnlText::PnlText(double value, Options options, QWidget* parent)
    : QLabel(parent), value_(value), options_(std::move(options)) {
    setTextFormat(Qt::PlainText);
    terminal::keepAtStart(*this);  // a figure, which reads left to right
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void PnlText::setValue(double value) {
    if (value == value_ || (std::isnan(value) && std::isnan(value_)))
        return;
    value_ = value;
    refresh();
}

void PnlText::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const QString amount = i18n::Fmt::current().zld(value_, {.decimals = 2, .signed_ = true});
    setText(options_.label ? options_.label(amount) : amount);
    const int sign = i18n::Fmt::shownSign(value_, 2);
    const std::uint32_t colour = sign > 0   ? theme.chart->up
                                 : sign < 0 ? theme.chart->down
                                            : theme.chart->textSoft.value_or(theme.chart->text);
    const terminal::TextStyle style =
        theme.number({.color = colour, .size = options_.size, .weight = QFont::DemiBold});
    terminal::setLabelLook(this, style.font, style.color);
}

// --- BotStateLabel ---

BotStateLabel::BotStateLabel(QString state, double size, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    WindowContext::keepFollowing(*this, [this] {
        setAccessibleName(word());
        updateGeometry();
        update();
    });
    setAccessibleName(word());
}

QString BotStateLabel::word() const {
    return botStateWord(i18n::t(), state_);
}

void BotStateLabel::setState(const QString& state) {
    if (state == state_)
        return;
    state_ = state;
    setAccessibleName(word());
    updateGeometry();
    update();
}

QFont BotStateLabel::wordFont() const {
    return botViewFont(size_, QFont::DemiBold);
}

QSize BotStateLabel::sizeHint() const {
    const QFontMetricsF metrics(wordFont());
    return {static_cast<int>(
                std::ceil(kBotStateDot + kBotStateGap + metrics.horizontalAdvance(word()))),
            static_cast<int>(std::ceil(std::max<double>(kBotStateDot, metrics.height())))};
}

void BotStateLabel::paintEvent(QPaintEvent*) {
    const QColor colour = argb(botStateColor(WindowContext::themeOf(this), state_));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double dotLeft = rtl ? width() - kBotStateDot : 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(
        QRectF(dotLeft, (height() - kBotStateDot) / 2.0, kBotStateDot, kBotStateDot));
    painter.setPen(colour);
    painter.setFont(wordFont());
    const QRectF text = rtl ? QRectF(0, 0, width() - kBotStateDot - kBotStateGap, height())
                            : QRectF(kBotStateDot + kBotStateGap, 0,
                                     width() - kBotStateDot - kBotStateGap, height());
    painter.drawText(text,
                     Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     word());
}

// --- BotCaption ---

BotCaption::BotCaption(QString text, QWidget* trailing, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), label_(terminal::plainLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(8);
    row->addWidget(label_, 1);
    if (trailing)
        row->addWidget(trailing);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotCaption::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    refresh();
}

void BotCaption::refresh() {
    QFont font = botViewFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label_->setText(text_.toUpper());
    terminal::setLabelLook(label_, font, argb(WindowContext::themeOf(this).chrome.textFaint));
}

// --- BotCard ---

BotCard::BotCard(QWidget* child, std::optional<int> insets, QWidget* parent) : QFrame(parent) {
    auto* column = new QVBoxLayout(this);
    const int inset = insets.value_or(14);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);
    WindowContext::keepFollowing(*this, [this] { update(); });
}

void BotCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(argb(theme.chrome.border), 1));
    painter.setBrush(argb(theme.chrome.background));
    const double radius = terminal::TerminalRadius::lg();
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- BotClosedBanner ---

BotClosedBanner::BotClosedBanner(QWidget* parent)
    : QWidget(parent), label_(terminal::plainLabel(this)) {
    setObjectName(QStringLiteral("bot-closed-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + 14 + 8, 8, 16, 8);  // the icon is painted in the left margin
    row->addWidget(label_, 1);
    label_->setWordWrap(true);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotClosedBanner::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    label_->setText(i18n::t().strategy.closed.banner());
    terminal::setLabelLook(label_, botViewFont(11), botStrongText(theme));
    update();
}

void BotClosedBanner::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    QColor wash = argb(theme.chrome.warning);
    wash.setAlphaF(0.12);
    QPainter painter(this);
    painter.fillRect(rect(), wash);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? width() - 16 - 14 : 16, (height() - 14) / 2.0, 14, 14);
    terminal::ui::drawGlyph(painter, icon, kBotClosedGlyph, argb(theme.chrome.warning), 14);
}

// --- BotClosedNotice ---

BotClosedNotice::BotClosedNotice(QWidget* parent) : WrappedLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setContentsMargins(24, 24, 24, 24);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotClosedNotice::refresh() {
    setText(i18n::t().strategy.closed.noBot());
    terminal::setLabelLook(this, botViewFont(13), botSoftText(WindowContext::themeOf(this)));
}

}  // namespace pm::app::strategy
