#include "app/strategy/ui/strategy_editor_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/ui/strategy_editor_style.h"

namespace pm::app::strategy {

namespace strategy_editor_list {

QString kindText(StrategyCompletionKind kind) {
    const auto& kinds = i18n::t().strategyEditor.kinds;
    switch (kind) {
        case StrategyCompletionKind::input:
            return kinds.input();
        case StrategyCompletionKind::let:
            return kinds.let();
        case StrategyCompletionKind::value:
            return kinds.value();
        case StrategyCompletionKind::function:
            return kinds.function();
        case StrategyCompletionKind::keyword:
            return kinds.keyword();
        case StrategyCompletionKind::category:
            return kinds.category();
        case StrategyCompletionKind::symbol:
            return kinds.symbol();
    }
    return {};
}

}  // namespace strategy_editor_list

// One painted row: the label, its parameter list and, at the right, the kind's name.
class StrategyCompletionRow : public StrategyClickable<QWidget> {
  public:
    explicit StrategyCompletionRow(QWidget* parent) : StrategyClickable<QWidget>(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    void set(const StrategyCompletion& entry, bool selected, const terminal::TerminalTheme& theme) {
        entry_ = entry;
        selected_ = selected;
        theme_ = theme;
        setObjectName(QStringLiteral("strategy-completion-") + entry.label);
        setAccessibleName(entry.label);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (selected_)
            painter.fillRect(rect(), terminal::argb(theme_.chrome.highlight));
        const QRect inner = rect().adjusted(10, 0, -10, 0);
        const QString kind = strategy_editor_list::kindText(entry_.kind);
        QFont kindFont = font();
        kindFont.setPixelSize(10);
        const int kindWidth = QFontMetrics(kindFont).horizontalAdvance(kind);
        painter.setFont(kindFont);
        painter.setPen(terminal::argb(theme_.chrome.textFaint));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, kind);

        QRect textRect = inner.adjusted(0, 0, -(kindWidth + 8), 0);
        const QFont labelFont = strategyCodeFont(12);
        painter.setFont(labelFont);
        painter.setPen(strategyCodeColour(theme_));
        const QFontMetrics labelMetrics(labelFont);
        const QString label =
            labelMetrics.elidedText(entry_.label, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
        if (!entry_.detail)
            return;
        textRect.setLeft(textRect.left() + labelMetrics.horizontalAdvance(label) + 4);
        const QFont detailFont = strategyCodeFont(11);
        painter.setFont(detailFont);
        painter.setPen(terminal::argb(theme_.chart->textSoft.value_or(theme_.chart->text)));
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(detailFont)
                .elidedText(*entry_.detail, Qt::ElideRight, std::max(0, textRect.width())));
    }

  private:
    StrategyCompletion entry_;
    bool selected_ = false;
    terminal::TerminalTheme theme_;
};

StrategyCompletionList::StrategyCompletionList(QWidget* overlay) : QWidget(overlay) {
    setObjectName(QStringLiteral("strategy-completions"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
}

StrategyCompletionList::~StrategyCompletionList() = default;

void StrategyCompletionList::setEntries(const std::vector<StrategyCompletion>& items, int selected,
                                        const terminal::TerminalTheme& theme) {
    items_ = items;
    theme_ = theme;
    while (rows_.size() < items_.size()) {
        auto* row = new StrategyCompletionRow(this);
        const int index = int(rows_.size());
        row->onClick = [this, index] {
            if (onTake)
                onTake(index);
        };
        rows_.push_back(row);
    }
    first_ = 0;
    selected_ = std::clamp(selected, 0, std::max(0, rowCount() - 1));
    resize(kCompletionListWidth, completionListHeight(rowCount()));
    layoutRows();
}

void StrategyCompletionList::setSelected(int selected) {
    selected_ = std::clamp(selected, 0, std::max(0, rowCount() - 1));
    layoutRows();
}

void StrategyCompletionList::layoutRows(bool followSelection) {
    if (followSelection && selected_ < first_)
        first_ = selected_;
    if (followSelection && selected_ >= first_ + kCompletionRowsShown)
        first_ = selected_ - kCompletionRowsShown + 1;
    first_ = std::clamp(first_, 0, std::max(0, rowCount() - kCompletionRowsShown));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        StrategyCompletionRow* row = rows_[i];
        const int shownAt = int(i) - first_;
        const bool inView = i < items_.size() && shownAt >= 0 && shownAt < kCompletionRowsShown;
        if (i < items_.size())
            row->set(items_[i], int(i) == selected_, theme_);
        else
            row->setObjectName(QString());
        row->setGeometry(1, kCompletionListPadding + shownAt * kCompletionRowHeight, width() - 2,
                         kCompletionRowHeight);
        row->setVisible(inView);
    }
    update();
}

void StrategyCompletionList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme_.radii().sm;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, terminal::argb(theme_.chrome.overlay));
    painter.setPen(QPen(terminal::argb(theme_.chrome.border), 1));
    painter.drawPath(box);
}

void StrategyCompletionList::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    first_ = std::clamp(first_ - steps, 0, std::max(0, rowCount() - kCompletionRowsShown));
    layoutRows(false);
    event->accept();
}

}  // namespace pm::app::strategy
