#include "app/strategy/ui/rule_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "app/i18n/direction_controls.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/lenient_json.h"
#include "app/strategy/rule_sentences.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::strategy {

namespace {

constexpr int kRuleTextPreferredWidth = 320;
constexpr int kCodeGap = 4;

// Lays a script's code out in lines of `width`, from `top`; returns its height. Code is not a
// sentence of the language: it breaks where Qt breaks it.
qreal layCode(QTextLayout& layout, qreal width, qreal top) {
    width = std::max<qreal>(width, 1);
    layout.beginLayout();
    qreal y = top;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y - top;
}

}  // namespace

RuleText::RuleText(api::StrategyRuleWire rule, Options options, QWidget* parent)
    : QWidget(parent), rule_(std::move(rule)), options_(std::move(options)) {
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    terminal::WindowContext::keepFollowing(*this, [this] { rebuild(); });
    rebuild();
}

void RuleText::setRule(api::StrategyRuleWire rule) {
    rule_ = std::move(rule);
    rebuild();
}

QFont RuleText::sentenceFont() const {
    if (options_.font)
        return *options_.font;
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(12);
    return font;
}

QFont RuleText::codeFont() const {
    QFont font = sentenceFont();
    font.setFamily(QStringLiteral("GeistMono"));
    return font;
}

void RuleText::rebuild() {
    const i18n::Translations& texts = i18n::t();
    const QString sentence = ruleSentence(texts, rule_);
    paragraph_.clear();
    formats_.clear();
    described_.clear();
    wholeCode_.clear();
    code_.clear();

    QTextCharFormat code;
    code.setFont(codeFont());
    const auto addCode = [&](const QString& text, const std::optional<QString>& description) {
        const int start = static_cast<int>(paragraph_.size());
        paragraph_ += text;
        QTextCharFormat format = code;
        if (description) {
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            described_.push_back({.start = start,
                                  .length = static_cast<int>(text.size()),
                                  .description = *description});
        }
        formats_.append(
            {.start = start, .length = static_cast<int>(text.size()), .format = format});
    };

    if (rule_.key == u"calc") {
        paragraph_ = sentence;
        const core::Json args = ruleArgs(rule_);
        const core::Json& script = lenient::member(args, "code");
        code_ = script.is_null() ? QString() : lenient::quoted(script);
        // A layout breaks lines only at the line separator.
        code_.replace(u'\n', QChar::LineSeparator);
    } else {
        const std::optional<RuleExpression> expression = ruleExpression(rule_);
        const std::vector<ExpressionSpan> spans =
            expression ? exprSpans(texts, *expression) : std::vector<ExpressionSpan>{};
        const QStringList pieces = sentence.split(QChar(kExpressionMarker));
        // The expression is code: in a right-to-left sentence it is isolated as one
        // left-to-right run, so that its brackets and operands keep their order. The sentence's
        // own language says so (a change of language may rebuild the view before the formatter
        // follows it).
        const bool isolate = i18n::Fmt::forLocale(texts.locale()).rtl();
        // Split over two lines, its pieces would swap sides (its end at the left of one line, the
        // rest at the right of the next): it is kept whole on a line while it fits one.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                const int start = static_cast<int>(paragraph_.size());
                if (isolate)
                    paragraph_ += QChar(0x2066);
                // A rule's code is anyone's text: what marks of direction it carries close in
                // it, so that neither its run nor the sentence after it is carried off.
                for (const ExpressionSpan& span : spans)
                    addCode(i18n::balancedDirectionControls(span.text), span.description);
                if (isolate) {
                    paragraph_ += QChar(0x2069);
                    wholeCode_.push_back({start, static_cast<int>(paragraph_.size())});
                }
            }
            paragraph_ += pieces[i];
        }
    }
    // The sentence as it is shown, its code isolated in a right-to-left language.
    setAccessibleName(rule_.key == u"calc" ? plainRuleSentence(texts, rule_) : paragraph_);
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

void RuleText::layOut(int width) const {
    if (width == laidOutWidth_)
        return;
    laidOutWidth_ = width;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (layout_.text() != paragraph_ || layout_.font() != sentenceFont() ||
        layout_.textOption().textDirection() != layoutDirection()) {
        layout_.setCacheEnabled(true);
        layout_.setText(paragraph_);
        layout_.setFont(sentenceFont());
        QTextOption option;
        option.setTextDirection(layoutDirection());
        layout_.setTextOption(option);
    }
    layout_.setFormats(formats_);
    // Right to left, the sentence starts at the right edge, beside its dot; the expression's runs
    // stay on one line while they fit.
    terminal::LinePlacement placement{
        .locale = i18n::LocaleSettings::instance().currentLocale(),
        .alignment = rtl ? Qt::AlignRight : Qt::AlignLeft,
    };
    for (const auto& [start, end] : wholeCode_)
        placement.keptWhole.emplace_back(start, end);
    height_ = terminal::wrapLines(layout_, width, placement).height;
    if (!code_.isEmpty()) {
        codeLayout_.setText(code_);
        codeLayout_.setFont(codeFont());
        QTextOption codeOption;
        codeOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        codeOption.setTextDirection(Qt::LeftToRight);  // code reads left to right everywhere
        codeOption.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        codeLayout_.setTextOption(codeOption);
        height_ += kCodeGap + layCode(codeLayout_, width, height_ + kCodeGap);
    }
}

int RuleText::heightForWidth(int width) const {
    layOut(width);
    return static_cast<int>(std::ceil(height_));
}

QSize RuleText::sizeHint() const {
    return {kRuleTextPreferredWidth, heightForWidth(kRuleTextPreferredWidth)};
}

QSize RuleText::minimumSizeHint() const {
    return {40, heightForWidth(std::max(width(), 40))};
}

void RuleText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(width());
}

void RuleText::paintEvent(QPaintEvent*) {
    layOut(width());
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setPen(options_.color.value_or(terminal::argb(theme.textPrimary())));
    layout_.draw(&painter, QPointF(0, 0));
    if (!code_.isEmpty())
        codeLayout_.draw(&painter, QPointF(0, 0));
}

QRectF RuleText::describedRect(std::size_t index) const {
    if (index >= described_.size())
        return {};
    layOut(width());
    const Described& span = described_[index];
    const int start = span.start;
    const int end = span.start + span.length;
    const QTextLine line = layout_.lineForTextPosition(start);
    if (!line.isValid())
        return {};
    const qreal from = line.cursorToX(start);
    const qreal to = line.cursorToX(end);
    return QRectF(std::min(from, to), line.y(), std::abs(to - from), line.height());
}

std::optional<std::size_t> RuleText::describedAt(QPointF point) const {
    for (std::size_t i = 0; i < described_.size(); ++i)
        if (describedRect(i).contains(point))
            return i;
    return std::nullopt;
}

bool RuleText::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<std::size_t> at = describedAt(help->pos()))
            QToolTip::showText(help->globalPos(),
                               terminal::plainToolTip(described_[*at].description), this,
                               describedRect(*at).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void RuleText::mouseMoveEvent(QMouseEvent* event) {
    setCursor(describedAt(event->position()) ? Qt::WhatsThisCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void RuleText::mousePressEvent(QMouseEvent* event) {
    // A press on a described built-in is ours, so its release comes here too.
    if (describedAt(event->position()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void RuleText::mouseReleaseEvent(QMouseEvent* event) {
    // A tap shows the description as hovering does, once the click's own events are through
    // (they would close a tooltip opened while they are delivered).
    if (const std::optional<std::size_t> at = describedAt(event->position())) {
        const QPoint global = event->globalPosition().toPoint();
        const QString tip = terminal::plainToolTip(described_[*at].description);
        QTimer::singleShot(0, this, [this, global, tip] { QToolTip::showText(global, tip, this); });
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace pm::app::strategy
