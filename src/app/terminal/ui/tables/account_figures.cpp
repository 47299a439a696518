#include "app/terminal/ui/tables/account_figures.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/held_fonts.h"

namespace pm::app::terminal {

namespace {

constexpr double kRuleSpace = 10;
constexpr double kRuleHeight = 16;

QFont font(const QString& family, int px, QFont::Weight weight, double spacing = 0) {
    QFont f(family);
    f.setPixelSize(px);
    f.setWeight(weight);
    if (spacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    }
    return heldFont(f);
}

double itemWidth(const FigureItem& item) {
    if (item.rule) {
        return 1 + 2 * kRuleSpace;
    }
    double w = QFontMetricsF(item.valueFont).horizontalAdvance(item.value);
    if (!item.label.isEmpty()) {
        w += item.gap + QFontMetricsF(item.labelFont).horizontalAdvance(item.label);
    }
    return w;
}

double itemHeight(const FigureItem& item) {
    if (item.rule) {
        return kRuleHeight;
    }
    return std::max(QFontMetricsF(item.valueFont).height(),
                    item.label.isEmpty() ? 0.0 : QFontMetricsF(item.labelFont).height());
}

FigureItem ruleItem() {
    return FigureItem{.rule = true};
}

}  // namespace

ScaledFigureRow::ScaledFigureRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScaledFigureRow::setItems(std::vector<FigureItem> items, QColor ruleColor) {
    if (items == items_ && ruleColor == ruleColor_) {
        return;
    }
    items_ = std::move(items);
    ruleColor_ = ruleColor;
    updateGeometry();
    update();
}

std::vector<QRectF> ScaledFigureRow::naturalRects() const {
    std::vector<QRectF> rects;
    const double height = naturalSize().height();
    double x = 0;
    for (const auto& item : items_) {
        const double w = itemWidth(item);
        const double h = itemHeight(item);
        rects.emplace_back(x, (height - h) / 2, w, h);
        x += w;
    }
    return rects;
}

QSizeF ScaledFigureRow::naturalSize() const {
    double w = 0;
    double h = 0;
    for (const auto& item : items_) {
        w += itemWidth(item);
        h = std::max(h, itemHeight(item));
    }
    return {w, h};
}

double ScaledFigureRow::scale() const {
    const double natural = naturalSize().width();
    return natural > width() && natural > 0 ? width() / natural : 1.0;
}

QRectF ScaledFigureRow::itemRect(int item) const {
    const auto rects = naturalRects();
    if (item < 0 || item >= static_cast<int>(rects.size())) {
        return {};
    }
    const double s = scale();
    const double top = (height() - naturalSize().height() * s) / 2;
    const QRectF r = rects[item];
    const double x =
        layoutDirection() == Qt::RightToLeft ? width() - (r.left() + r.width()) * s : r.left() * s;
    return {x, top + r.top() * s, r.width() * s, r.height() * s};
}

QSize ScaledFigureRow::sizeHint() const {
    const QSizeF natural = naturalSize();
    return {static_cast<int>(std::ceil(natural.width())),
            static_cast<int>(std::ceil(natural.height()))};
}

QSize ScaledFigureRow::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QString ScaledFigureRow::isolatedFigure(const QString& value) const {
    // A figure reads left to right in every language: in a right-to-left paragraph a closing
    // bracket ("+0.42 (+0.57%)") would go to the other end. A value with words of a
    // right-to-left script is left to the paragraph.
    const bool words = std::any_of(value.begin(), value.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    if (layoutDirection() != Qt::RightToLeft || words) {
        return value;
    }
    return QChar(0x2066) + value + QChar(0x2069);
}

void ScaledFigureRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double s = scale();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const FigureItem& item = items_[i];
        const QRectF box = itemRect(i);
        painter.save();
        painter.translate(box.topLeft());
        painter.scale(s, s);
        const double h = box.height() / s;
        if (item.rule) {
            painter.fillRect(QRectF(kRuleSpace, 0, 1, h), ruleColor_);
            painter.restore();
            continue;
        }
        const QFontMetricsF valueMetrics(item.valueFont);
        const double baseline = (h + valueMetrics.ascent() - valueMetrics.descent()) / 2;
        painter.setFont(item.valueFont);
        painter.setPen(item.valueColor);
        painter.drawText(QPointF(0, baseline), isolatedFigure(item.value));
        if (!item.label.isEmpty()) {
            painter.setFont(item.labelFont);
            painter.setPen(item.labelColor);
            painter.drawText(
                QPointF(valueMetrics.horizontalAdvance(item.value) + item.gap, baseline),
                item.label);
        }
        painter.restore();
    }
}

bool ScaledFigureRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
            if (!items_[i].rule && itemRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), items_[i].tooltip, this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

std::optional<double> openPnlOf(const SymbolDesk& desk) {
    const auto& account = desk.feed().account.value();
    if (!account) {
        return std::nullopt;
    }
    double sum = 0;
    int open = 0;
    for (const auto& position : account->positions) {
        if (position.qty == 0.0) {
            continue;
        }
        const std::optional<double> value = desk.unrealizedPnl(position);
        if (!value) {
            return std::nullopt;
        }
        sum += *value;
        ++open;
    }
    return open > 0 ? std::optional(sum) : std::nullopt;
}

std::vector<FigureItem> accountStripItems(const StripInput& input, const TerminalTheme& theme) {
    const auto& texts = i18n::t().accountStrip;
    const auto& fmt = i18n::Fmt::current();
    const chart::ChartTheme& chart = *theme.chart;
    const double w = input.width;
    const bool labels = w >= 680;
    const broker::AccountState* account = input.account;
    const QColor strong = argb(chart.textStrong.value_or(chart.text));
    const QString family = uiFontFamily();
    const auto figure = [&](const QString& label, std::optional<double> value, bool signedFigure,
                            const QString& emptyTip) {
        FigureItem item{.value = QStringLiteral("—"),
                        .valueFont = font(kNumberFontFamily, 13, QFont::Bold),
                        .valueColor = strong,
                        .label = labels ? label : QString(),
                        .labelFont = font(family, 9, QFont::Normal, 0.06),
                        .labelColor = argb(theme.chrome.textSecondary),
                        .gap = 5,
                        .tooltip = value ? label : emptyTip};
        if (value) {
            item.value = signedFigure ? fmt.signed_(*value, 2) : fmt.number(*value, 2);
            if (signedFigure) {
                // Zero, and a figure that shows as zero, takes the up colour.
                item.valueColor =
                    argb(i18n::Fmt::shownSign(*value, 2) >= 0 && !std::isnan(*value) ? chart.up
                                                                                     : chart.down);
            }
        }
        return item;
    };
    const QString waiting = texts.waiting();
    std::vector<FigureItem> items;
    if (w >= 400) {
        items.push_back(figure(texts.cash(), account ? std::optional(account->cash) : std::nullopt,
                               false, waiting));
        items.push_back(ruleItem());
    }
    if (w >= 300) {
        items.push_back(figure(texts.dayRealised(),
                               account ? std::optional(account->dayRealized) : std::nullopt, true,
                               waiting));
        items.push_back(ruleItem());
    }
    if (w >= 240) {
        items.push_back(
            figure(texts.dayNet(),
                   account ? std::optional(account->dayRealized - account->dayFees) : std::nullopt,
                   true, waiting));
        items.push_back(ruleItem());
    }
    items.push_back(
        figure(texts.openPnl(), input.openPnl, true, account ? texts.noOpenMark() : waiting));
    if (w >= 510) {
        items.push_back(ruleItem());
        items.push_back(figure(texts.marginAvail(),
                               account ? std::optional(account->freeMargin) : std::nullopt, false,
                               waiting));
    }
    return items;
}

std::vector<FigureItem> bottomMetricItems(const broker::AccountState* account,
                                          const TerminalTheme& theme, double textScale) {
    const auto& texts = i18n::t().bottomPane;
    const auto& fmt = i18n::Fmt::current();
    const chart::ChartTheme& chart = *theme.chart;
    const QString family = uiFontFamily();
    const auto metric = [&](const QString& label, std::optional<double> value) {
        return FigureItem{
            .value = value ? fmt.number(*value, 2) : QStringLiteral("—"),
            .valueFont = font(kNumberFontFamily, panePixels(13, textScale), QFont::DemiBold),
            .valueColor = argb(chart.textStrong.value_or(chart.text)),
            .label = label,
            .labelFont = font(family, panePixels(12, textScale), QFont::Normal),
            .labelColor = argb(theme.chrome.textSecondary),
            .gap = 6,
            .tooltip = value ? label : texts.waitingForAccount()};
    };
    const auto of = [&](double broker::AccountState::*field) {
        return account ? std::optional(account->*field) : std::nullopt;
    };
    return {metric(texts.equity(), of(&broker::AccountState::equity)), ruleItem(),
            metric(texts.accountMargin(), of(&broker::AccountState::marginUsed)), ruleItem(),
            metric(texts.available(), of(&broker::AccountState::freeMargin))};
}

}  // namespace pm::app::terminal
