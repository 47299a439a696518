/*
 * Turns two texts into a column of widgets, one for each row that strategyDiffRows makes of their
 * diff: a coloured line, a fold, or a notice that nothing changed. setTexts stores the diff, while
 * setContext and openFold alter how it is cut into rows; all three end in rebuild when something
 * changed, as does a change the window context reports. rebuild gets its widgets from rowFor,
 * which looks in byKey_ first, so a row whose key is still wanted keeps its widget. The key
 * doubles as the widget's object name, and rebuild files the widgets again under it.
 */
#include "app/strategy/ui/strategy_diff_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/editor/strategy_highlight.h"
#include "app/strategy/ui/strategy_editor_style.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_theme.h"

namespace pm::app::strategy {

namespace strategy_diff_view {

// A line's code starts at x = 8 + 14 = 22, the side margin plus the marker column. The fold row's
// left margin is the same sum, so its text lines up with the code.
constexpr int kMarkerColumn = 14;
constexpr int kCodeSize = 12;
constexpr int kRowPadding = 2;
constexpr int kSideMargin = 8;

QString rowKey(const StrategyDiffLine& line) {
    switch (line.kind) {
        case StrategyDiffKind::removed:
            return QStringLiteral("strategy-diff-removed-") + QString::number(*line.beforeLine);
        case StrategyDiffKind::added:
            return QStringLiteral("strategy-diff-added-") + QString::number(*line.afterLine);
        case StrategyDiffKind::same:
            break;
    }
    return QStringLiteral("strategy-diff-same-") + QString::number(*line.afterLine);
}

QString rowLabel(const StrategyDiffLine& line) {
    const auto& texts = i18n::t().strategyEditor;
    switch (line.kind) {
        case StrategyDiffKind::removed:
            return texts.removed({.line = line.text});
        case StrategyDiffKind::added:
            return texts.added({.line = line.text});
        case StrategyDiffKind::same:
            break;
    }
    return line.text;
}

// One line of the diff: the marker in its column, the line coloured as the editor colours it,
// wrapped to the row's width.
class DiffLineRow : public QWidget {
  public:
    explicit DiffLineRow(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void set(const StrategyDiffLine& line, const terminal::TerminalTheme& theme) {
        line_ = line;
        theme_ = theme;
        setObjectName(rowKey(line));
        setAccessibleName(rowLabel(line));
        const StrategyHighlightSpans spans = [&] {
            // Each line is lexed by itself, so token offsets count from the start of this row and
            // match the range 0 to size given below. Spans are half-open: a token of 3 characters
            // at offset 4 becomes 4 to 7.
            const auto tokens = strategy_language::lexLine(line.text, 1);
            const auto classes = classifyTokens(tokens);
            StrategyHighlightSpans out;
            for (std::size_t i = 0; i < tokens.size(); ++i)
                out.push_back(
                    {tokens[i].offset, tokens[i].offset + int(tokens[i].text.size()), classes[i]});
            return out;
        }();
        // The colours are fixed into the ranges here, so a new theme needs another call to set; a
        // repaint alone would keep the old token colours.
        ranges_ =
            strategyFormatRanges(spans, 0, int(line.text.size()), strategyHighlightFormats(theme));
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same lay() that paintEvent draws with, so both wrap at the same places.
    // The layout is a throwaway, and the padding adds 2 px above and 2 px below.
    int heightForWidth(int width) const override {
        QTextLayout layout;
        return int(std::ceil(lay(layout, width))) + 2 * kRowPadding;
    }
    // Until the row has a width, its height is worked out as if it were 400 px wide.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 400)}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const chart::ChartTheme& chart = *theme_.chart;
        QColor marker = terminal::argb(chart.textSoft.value_or(chart.text));
        QString glyph = QStringLiteral(" ");
        if (line_.kind == StrategyDiffKind::removed) {
            marker = terminal::argb(chart.down);
            glyph = QString(QChar(0x2212));
            painter.fillRect(rect(), terminal::argb(chart::withOpacity(chart.down, 0.12)));
        } else if (line_.kind == StrategyDiffKind::added) {
            marker = terminal::argb(chart.up);
            glyph = QStringLiteral("+");
            painter.fillRect(rect(), terminal::argb(chart::withOpacity(chart.up, 0.12)));
        }
        const QFont code = strategyCodeFont(kCodeSize);
        painter.setFont(code);
        painter.setPen(marker);
        // The marker's box is one text line high at the top of the row, so on a wrapped line the
        // sign stands beside the first part.
        painter.drawText(
            QRect(kSideMargin, kRowPadding, kMarkerColumn, QFontMetrics(code).height()),
            Qt::AlignLeft | Qt::AlignVCenter, glyph);
        QTextLayout layout;
        lay(layout, width());
        painter.setPen(strategyCodeColour(theme_));
        layout.draw(&painter, QPointF(kSideMargin + kMarkerColumn, kRowPadding));
    }

  private:
    double lay(QTextLayout& layout, int width) const {
        layout.setText(line_.text);
        layout.setFont(strategyCodeFont(kCodeSize));
        layout.setFormats(QList<QTextLayout::FormatRange>(ranges_));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);  // code reads left to right everywhere
        layout.setTextOption(option);
        // The code gets what the two side margins and the marker column leave: a row of 400 px
        // wraps at 400 - 16 - 14 = 370. The floor of 20 keeps the width positive in a very narrow
        // row.
        const double lineWidth = std::max(20, width - kSideMargin * 2 - kMarkerColumn);
        double height = 0;
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(lineWidth);
            row.setPosition(QPointF(0, height));
            height += row.height();
        }
        layout.endLayout();
        // A row is at least one font height tall, so an empty line still takes up its place in the
        // diff.
        return std::max(height, double(QFontMetrics(strategyCodeFont(kCodeSize)).height()));
    }

    StrategyDiffLine line_;
    terminal::TerminalTheme theme_;
    QList<QTextLayout::FormatRange> ranges_;
};

// A run of unchanged lines folded into one row; a click opens it.
class DiffFoldRow : public StrategyClickable<QLabel> {
  public:
    explicit DiffFoldRow(QWidget* parent) : StrategyClickable<QLabel>(parent) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(kSideMargin + kMarkerColumn, 4, kSideMargin, 4);
    }
};

}  // namespace strategy_diff_view

StrategyDiffView::StrategyDiffView(QWidget* parent) : QWidget(parent) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    theme_ = terminal::WindowContext::themeOf(this);
    terminal::WindowContext::keepFollowing(*this, [this] {
        theme_ = terminal::WindowContext::themeOf(this);
        rebuild();
    });
}

void StrategyDiffView::setTexts(const QString& before, const QString& after) {
    // Both stored texts start out empty, so without computed_ a first call with two empty texts
    // would look like no change and leave the view without any rows.
    if (computed_ && before == before_ && after == after_)
        return;
    before_ = before;
    after_ = after;
    computed_ = true;
    diff_ = diffStrategy(before_, after_);
    // Opened folds are remembered by index into diff_, and the same index would point at some
    // other line in a new diff.
    opened_.clear();
    rebuild();
}

void StrategyDiffView::setContext(int context) {
    if (context == context_)
        return;
    // A negative context counts as 0, which asks for no unchanged lines around a change.
    context_ = std::max(0, context);
    rebuild();
}

void StrategyDiffView::openFold(int index) {
    // insert reports whether the index was new, so opening a fold that is already open doesn't
    // rebuild the rows.
    if (opened_.insert(index).second)
        rebuild();
}

// Finds the row's widget by its key, or makes one, then fills it in either way: a reused widget
// may still show an earlier text, theme or language. It leaves byKey_ as it is; moving the entry
// over is rebuild's part.
QWidget* StrategyDiffView::rowFor(const StrategyDiffRow& row) {
    using namespace strategy_diff_view;
    const auto& texts = i18n::t().strategyEditor;
    QString key;
    if (row.kind == StrategyDiffRowKind::none)
        key = QStringLiteral("strategy-diff-none");
    else if (row.kind == StrategyDiffRowKind::fold)
        key = QStringLiteral("strategy-diff-fold-") + QString::number(row.index);
    else
        key = rowKey(diff_[std::size_t(row.index)]);
    QWidget* widget = byKey_.value(key);
    QFont small = font();
    small.setPixelSize(11);
    if (row.kind == StrategyDiffRowKind::line) {
        // A key not in the hash yields null, which the cast passes on, so a new row is made. The
        // cast is dynamic_cast because the row classes declare no Q_OBJECT, which qobject_cast
        // needs.
        auto* line = dynamic_cast<DiffLineRow*>(widget);
        if (!line)
            line = new DiffLineRow(this);
        line->set(diff_[std::size_t(row.index)], theme_);
        widget = line;
    } else if (row.kind == StrategyDiffRowKind::fold) {
        auto* fold = dynamic_cast<DiffFoldRow*>(widget);
        if (!fold)
            fold = new DiffFoldRow(this);
        // The length goes in twice: as the digits to show and as the number n that the text is
        // given beside them.
        fold->setText(texts.unchanged({.count = QString::number(row.length), .n = row.length}));
        fold->setFont(small);
        setStrategyTextColour(fold, terminal::argb(theme_.chrome.textFaint));
        const int index = row.index;
        fold->onClick = [this, index] { openFold(index); };
        widget = fold;
    } else {
        auto* none = qobject_cast<QLabel*>(widget);
        if (!none) {
            none = new QLabel(this);
            none->setTextFormat(Qt::PlainText);
            none->setContentsMargins(kSideMargin, 4, kSideMargin, 4);
        }
        none->setText(texts.noChanges());
        none->setFont(small);
        setStrategyTextColour(none,
                              terminal::argb(theme_.chart->textSoft.value_or(theme_.chart->text)));
        widget = none;
    }
    widget->setObjectName(key);
    // A line row is no QLabel, so its accessible name comes from rowLabel, which also says whether
    // the line was removed or added. The other two kinds are labels and are named by the text they
    // show.
    widget->setAccessibleName(row.kind == StrategyDiffRowKind::line
                                  ? rowLabel(diff_[std::size_t(row.index)])
                                  : qobject_cast<QLabel*>(widget)->text());
    return widget;
}

void StrategyDiffView::rebuild() {
    QHash<QString, QWidget*> kept;
    // Deleting a layout item leaves its widget alive. The widgets stay children of this view and
    // can still be found in byKey_ while the column is put together again.
    while (QLayoutItem* item = rows_->takeAt(0))
        delete item;
    for (const StrategyDiffRow& row : strategyDiffRows(diff_, context_, opened_)) {
        QWidget* widget = rowFor(row);
        kept.insert(widget->objectName(), widget);
        // Each widget in use moves from byKey_ to kept, so what remains in byKey_ after the loop
        // are the widgets that no row asked for.
        byKey_.remove(widget->objectName());
        rows_->addWidget(widget);
        // A child made after its parent was shown starts out hidden.
        widget->show();
    }
    for (QWidget* stale : std::as_const(byKey_))
        delete stale;
    byKey_ = std::move(kept);
    // The stretch takes up spare height below the rows, so a short diff stays at the top. It is a
    // layout item too, and the next rebuild takes it out with the rest.
    rows_->addStretch(1);
}

}  // namespace pm::app::strategy
