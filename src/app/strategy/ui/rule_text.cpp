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
#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/lenient_json.h"
#include "app/strategy/rule_sentences.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy {

namespace {

constexpr int kRuleTextPreferredWidth = 320;
constexpr int kCodeGap = 4;

// A stretch of the laid-out text kept on one line while it fits (end exclusive), and its width.
struct KeptWhole {
    int start;
    int end;
    qreal width;
};

// Where the text ends that a line holds.
int lineEnd(const QTextLine& line) {
    return line.textStart() + line.textLength();
}

// Ends `line`, which would end inside `range`, where the range starts instead: at the widest
// width that ends it there (a line ends at the last break that fits), set at the side its
// paragraph aligns to; the line as it was where no width ends it there.
void endBefore(QTextLine& line, const KeptWhole& range, qreal width, bool atRight) {
    qreal fits = 0;
    qreal over = width;
    for (int step = 0; step < 20; ++step) {
        const qreal middle = (fits + over) / 2;
        line.setLineWidth(middle);
        if (lineEnd(line) <= range.start)
            fits = middle;
        else
            over = middle;
    }
    line.setLineWidth(fits);
    if (lineEnd(line) != range.start) {
        line.setLineWidth(width);
        return;
    }
    line.setPosition(QPointF(atRight ? width - fits : 0, line.position().y()));
}

// Lays a paragraph out in lines of `width`, from `top`; returns its height. A line that would end
// inside one of `whole` ends before it instead, when the range fits on a line of its own.
qreal layParagraph(QTextLayout& layout, qreal width, qreal top,
                   const std::vector<KeptWhole>& whole = {}) {
    width = std::max<qreal>(width, 1);
    const bool atRight = layout.textOption().alignment().testFlag(Qt::AlignRight);
    layout.beginLayout();
    qreal y = top;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        for (const KeptWhole& range : whole) {
            if (range.start > line.textStart() && range.start < lineEnd(line) &&
                lineEnd(line) < range.end && range.width <= width) {
                endBefore(line, range, width, atRight);
                break;
            }
        }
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
    // A line never parts a figure from its unit, nor a figure's word from the word its hyphen
    // joins: the word joiners added for that move the formats' ranges on.
    const QString kept = i18n::figuresKeptWhole(paragraph_);
    std::vector<int>& keptAt = laidOutAt_;
    keptAt.assign(static_cast<std::size_t>(paragraph_.size()) + 1, 0);
    for (int from = 0, to = 0; from <= paragraph_.size(); ++from, ++to) {
        while (to < kept.size() && from < paragraph_.size() && kept[to] != paragraph_[from] &&
               kept[to] == QChar(0x2060))
            ++to;
        keptAt[static_cast<std::size_t>(from)] = std::min(to, static_cast<int>(kept.size()));
    }
    QList<QTextLayout::FormatRange> formats = formats_;
    for (QTextLayout::FormatRange& range : formats) {
        const int end = keptAt[static_cast<std::size_t>(range.start + range.length)];
        range.start = keptAt[static_cast<std::size_t>(range.start)];
        range.length = end - range.start;
    }
    std::vector<KeptWhole> whole;
    const QFontMetricsF code(codeFont());
    for (const auto& [start, end] : wholeCode_)
        whole.push_back(
            {.start = keptAt[static_cast<std::size_t>(start)],
             .end = keptAt[static_cast<std::size_t>(end)],
             .width = code.horizontalAdvance(paragraph_.mid(start + 1, end - start - 2))});
    layout_.setText(kept);
    layout_.setFont(sentenceFont());
    layout_.setFormats(formats);
    // A text layout aligns to the left whatever its direction: right to left, the sentence
    // starts at the right edge, beside its dot.
    const Qt::Alignment side =
        Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    option.setAlignment(side);
    layout_.setTextOption(option);
    height_ = layParagraph(layout_, width, 0, whole);
    if (!code_.isEmpty()) {
        codeLayout_.setText(code_);
        codeLayout_.setFont(codeFont());
        QTextOption codeOption;
        codeOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        codeOption.setTextDirection(Qt::LeftToRight);  // code reads left to right everywhere
        codeOption.setAlignment(side);
        codeLayout_.setTextOption(codeOption);
        height_ += kCodeGap + layParagraph(codeLayout_, width, height_ + kCodeGap);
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
    const int start = laidOutAt_[static_cast<std::size_t>(span.start)];
    const int end = laidOutAt_[static_cast<std::size_t>(span.start + span.length)];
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
