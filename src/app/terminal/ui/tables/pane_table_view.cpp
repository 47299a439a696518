#include "app/terminal/ui/tables/pane_table_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

namespace {

constexpr double kTagGap = 6;
constexpr double kSymbolIcon = 14;
// The bot's glyph in place of its tag, and its code point in the icon font (the bot panel's).
constexpr int kBotGlyphSize = 14;
constexpr char16_t kBotGlyph = 0xE1BB;

// A column keeps room for its header's first letter and an ellipsis, whatever its figures (its
// header's whole label is what the fitting gives it room for first).
constexpr double kLeastHeaderRoom = 24;
// The rows measured for the widths: those of a long list past them are drawn cut if wider.
constexpr int kMeasuredRows = 400;

QFont symbolFont(double scale) {
    QFont font(uiFontFamily());
    font.setPixelSize(panePixels(12, scale));
    font.setWeight(QFont::DemiBold);
    return heldFont(font);
}

QFont suffixFont(double scale) {
    QFont small(kNumberFontFamily);
    small.setPixelSize(panePixels(11, scale));
    return heldFont(small);
}

}  // namespace

PaneCell paneCellAt(const PaneCell& cell, PaneDetail detail) {
    PaneCell shown = cell;
    if (detail != PaneDetail::whole) {
        shown.suffix.clear();
    }
    if (detail >= PaneDetail::withoutUnits && !cell.bare.isEmpty()) {
        shown.text = cell.bare;
    }
    return shown;
}

namespace {

// The fonts a table's cells are measured in at one text scale, each measured once.
class CellMeasure {
  public:
    explicit CellMeasure(double scale)
        : scale_(scale), symbol_(symbolFont(scale)), suffix_(suffixFont(scale)) {}

    // What a cell's parts take across (its padding left out): the text, the unitless amount,
    // the suffix with its gap, the tags with their gaps, the icon with its gap.
    struct Parts {
        double text = 0;
        double bare = 0;
        double suffix = 0;
        double tags = 0;
        double botTag = 0;
        double icon = 0;
    };

    Parts of(const PaneCell& cell) {
        Parts parts;
        const QFontMetricsF& metrics = cell.symbol ? symbol_ : textMetrics(cell);
        parts.text = metrics.horizontalAdvance(cell.text);
        parts.bare = cell.bare.isEmpty() ? parts.text : metrics.horizontalAdvance(cell.bare);
        parts.icon = cell.symbol ? kSymbolIcon * (1 + SymbolCell::kGapRatio) : 0;
        if (!cell.suffix.isEmpty()) {
            parts.suffix = 5 + suffix_.horizontalAdvance(cell.suffix);
        }
        if (cell.liquidated) {
            parts.tags += kTagGap + rowTagSize(kLiquidatedTag.text(), scale_).width();
        }
        if (cell.bot) {
            parts.botTag = kTagGap + rowTagSize(kBotTag.text(), scale_).width();
        }
        return parts;
    }

    static double need(const Parts& parts, PaneDetail detail) {
        double need = detail >= PaneDetail::withoutUnits ? parts.bare : parts.text;
        need += detail == PaneDetail::whole ? parts.suffix : 0;
        need += parts.tags;
        if (parts.botTag > 0) {
            need += detail >= PaneDetail::tagGlyphs ? kTagGap + kBotGlyphSize : parts.botTag;
        }
        need += detail >= PaneDetail::withoutIcons ? 0 : parts.icon;
        return std::ceil(need + 2 * kPaneCellPadding + 1);
    }

  private:
    const QFontMetricsF& textMetrics(const PaneCell& cell) {
        const int key = (cell.numeric ? 1000 : 0) + static_cast<int>(cell.weight);
        auto found = text_.find(key);
        if (found == text_.end()) {
            const PaneCellText text{
                .numeric = cell.numeric, .weight = cell.weight, .textScale = scale_};
            found = text_.emplace(key, QFontMetricsF(paneCellFont(text, uiFontFamily()))).first;
        }
        return found->second;
    }

    double scale_;
    QFontMetricsF symbol_;
    QFontMetricsF suffix_;
    std::map<int, QFontMetricsF> text_;
};

}  // namespace

double paneCellNeed(const PaneCell& cell, double textScale, PaneDetail detail) {
    CellMeasure measure(textScale);
    return CellMeasure::need(measure.of(cell), detail);
}

void PaneCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const TerminalTheme theme = WindowContext::themeOf(option.widget);
    const QRectF rect(option.rect);
    painter->save();
    painter->setPen(argb(theme.chrome.border));
    painter->drawLine(rect.bottomLeft() + QPointF(0, 0.5), rect.bottomRight() + QPointF(1, 0.5));
    const QVariant value = index.data(kPaneCellRole);
    if (!value.canConvert<PaneCell>()) {
        painter->restore();
        return;
    }
    const PaneCell cell = paneCellAt(value.value<PaneCell>(), detail_);
    const QRectF box = rect.adjusted(kPaneCellPadding, 0, -kPaneCellPadding, 0);
    const QString family = uiFontFamily();
    if (cell.symbol && detail_ == PaneDetail::withoutIcons) {
        paintPaneCellText(*painter, rect,
                          PaneCellText{.text = cell.text,
                                       .color = cell.color,
                                       .weight = QFont::DemiBold,
                                       .textScale = textScale_},
                          family, option.direction == Qt::RightToLeft);
        painter->restore();
        return;
    }
    if (cell.symbol) {
        SymbolCell::paint(*painter, box, cell.text, TextStyle{symbolFont(textScale_), cell.color},
                          kSymbolIcon, SymbolIconLook::of(theme));
        painter->restore();
        return;
    }
    const PaneCellText text{cell.text, cell.color, cell.numeric, cell.weight, textScale_};
    // Right to left the cell is the mirror of its left-to-right self: a figure and its suffix
    // at the left end, a text at the right with its tags on its left.
    const bool rtl = option.direction == Qt::RightToLeft;
    if (!cell.suffix.isEmpty()) {
        const QFont small = suffixFont(textScale_);
        const double suffixWidth = QFontMetricsF(small).horizontalAdvance(cell.suffix);
        // The text pads itself: it gets the column box, less the suffix and its gap.
        const QRectF valueBox = rtl ? rect.adjusted(suffixWidth + 5, 0, 0, 0)
                                    : rect.adjusted(0, 0, -(suffixWidth + 5), 0);
        paintPaneCellText(*painter, valueBox, text, family, rtl);
        painter->setFont(small);
        painter->setPen(cell.suffixColor);
        const double suffixLeft = rtl ? valueBox.left() + kPaneCellPadding - 5 - (suffixWidth + 1)
                                      : valueBox.right() - kPaneCellPadding + 5;
        painter->drawText(QRectF(suffixLeft, box.top(), suffixWidth + 1, box.height()),
                          (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                              Qt::AlignVCenter | Qt::TextSingleLine,
                          cell.suffix);
        painter->restore();
        return;
    }
    const double advance = QFontMetricsF(paneCellFont(text, family)).horizontalAdvance(cell.text);
    // Where the text ends, towards its tags.
    double x = rtl ? box.right() - advance : box.left() + advance;
    // The padding is inside the box the text gets: the column's own, not `box`.
    paintPaneCellText(*painter, rect, text, family, rtl);
    const auto tag = [&](const QSizeF size, auto paintTag) {
        if (rtl) {
            x -= kTagGap + size.width();
            if (x >= box.left()) {
                paintTag(QPointF(x, box.center().y() - size.height() / 2));
            }
            return;
        }
        x += kTagGap;
        if (x + size.width() <= box.right()) {
            paintTag(QPointF(x, box.center().y() - size.height() / 2));
        }
        x += size.width();
    };
    for (const auto& [on, kind] :
         {std::pair{cell.liquidated, &kLiquidatedTag}, std::pair{cell.bot, &kBotTag}}) {
        if (on) {
            // Taken out here: the lambda may not capture the structured binding (clang 14).
            const QString label = kind->text();
            const auto colour = kind->colour(theme);
            if (kind == &kBotTag && detail_ >= PaneDetail::tagGlyphs) {
                const QIcon glyph = lucideIcon(kBotGlyph, kBotGlyphSize, colour, option.widget);
                tag(QSizeF(kBotGlyphSize, kBotGlyphSize), [&](QPointF at) {
                    glyph.paint(painter, QRectF(at, QSizeF(kBotGlyphSize, kBotGlyphSize)).toRect());
                });
                continue;
            }
            tag(rowTagSize(label, textScale_),
                [&](QPointF at) { paintRowTag(*painter, at, label, colour, textScale_); });
        }
    }
    painter->restore();
}

PaneTableView::PaneTableView(std::vector<double> baseWidths, QWidget* parent)
    : QTableView(parent),
      base_(std::move(baseWidths)),
      header_(new PaneHeaderView(this)),
      delegate_(new PaneCellDelegate(this)) {
    setHorizontalHeader(header_);
    header_->setFixedHeight(kHeaderHeight);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    // The widths are the fitted ones: no least section from the font's widest glyph.
    header_->setMinimumSectionSize(0);
    header_->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(delegate_);
    connect(header_, &PaneHeaderView::cellsChanged, this, &PaneTableView::refitSoon);
    WindowContext::keepFollowing(*this, [this] { restyle(); }, {.language = false});
    restyle();
}

PaneTableView::~PaneTableView() = default;

void PaneTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::modelReset, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::layoutChanged, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::dataChanged, this, &PaneTableView::refitSoon);
    }
    refit();
}

int PaneTableView::scaledRowHeight() const {
    return static_cast<int>(std::lround(kRowHeight * std::max(1.0, textScale_)));
}

void PaneTableView::restyle() {
    const double scale = WindowContext::textScaleOf(this);
    // Above the default text size the labels keep the smaller sizes' (see applyWidths).
    smallerScales_ = WindowContext::aboveDefaultTextSizeOf(this)
                         ? WindowContext::smallerTextScalesOf(this)
                         : std::vector<double>{};
    if (scale == textScale_ && verticalHeader()->defaultSectionSize() == scaledRowHeight()) {
        refit();
        return;
    }
    textScale_ = scale;
    delegate_->setTextScale(scale);
    header_->setTextScale(scale);
    verticalHeader()->setMinimumSectionSize(scaledRowHeight());
    verticalHeader()->setDefaultSectionSize(scaledRowHeight());
    viewport()->update();
    refit();
}

std::vector<double> PaneTableView::columnWidths() const {
    // Where even the least of the cells and labels is wider than the view, the headers stay
    // whole and the table scrolls sideways: a label is never cut to a stub.
    return fittedTableWidths(fitted_,
                             std::max<double>(viewport()->width(), wholeTableWidth(fitted_)));
}

void PaneTableView::refitSoon() {
    if (refitting_) {
        return;
    }
    refitting_ = true;
    QTimer::singleShot(0, this, [this] {
        refitting_ = false;
        refit();
    });
}

bool PaneTableView::followHeader() {
    // Measured again only when the labels, the sorted column, the text scale or the language
    // change (the cells are set again on every frame of the account).
    std::vector<std::pair<QString, bool>> key;
    for (const PaneHeaderCell& cell : header_->cells()) {
        key.emplace_back(cell.label, cell.ascending.has_value());
    }
    // The language too: where a label may break is its language's.
    const i18n::AppLocale locale = i18n::LocaleSettings::instance().currentLocale();
    if (key == headerKey_ && textScale_ == headerScale_ && locale == headerLocale_) {
        return false;
    }
    headerKey_ = std::move(key);
    headerScale_ = textScale_;
    headerLocale_ = locale;
    labelNeeds_.clear();
    return true;
}

const std::vector<std::pair<double, double>>& PaneTableView::labelNeeds(int pixels) {
    auto found = labelNeeds_.find(pixels);
    if (found != labelNeeds_.end()) {
        return found->second;
    }
    std::vector<std::pair<double, double>> needs;
    for (int c = 0; c < static_cast<int>(base_.size()); ++c) {
        // Room for the sort arrow in the sorted column only: a column that gets sorted makes
        // room for it then.
        const bool sorted = c < static_cast<int>(headerKey_.size()) &&
                            headerKey_[static_cast<std::size_t>(c)].second;
        needs.emplace_back(header_->labelNeed(c, sorted, pixels),
                           header_->twoLineNeed(c, sorted, pixels));
    }
    return labelNeeds_.emplace(pixels, std::move(needs)).first->second;
}

PaneTableView::DetailColumns PaneTableView::measure(double scale, int labelPixels) {
    DetailColumns columns;
    CellMeasure measure(scale);
    const QAbstractItemModel* shown = model();
    const int rows = shown != nullptr ? std::min(shown->rowCount(), kMeasuredRows) : 0;
    const std::vector<std::pair<double, double>>& labels = labelNeeds(labelPixels);
    for (int c = 0; c < static_cast<int>(base_.size()); ++c) {
        const double base = base_[static_cast<std::size_t>(c)];
        std::array<double, kPaneDetails.size()> least;
        least.fill(std::min(base, kLeastHeaderRoom));
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = shown->index(r, c);
            if (const QWidget* widget = indexWidget(index)) {
                for (double& need : least) {
                    need = std::max(need, static_cast<double>(widget->sizeHint().width()));
                }
                continue;
            }
            const QVariant value = index.data(kPaneCellRole);
            if (value.canConvert<PaneCell>()) {
                const CellMeasure::Parts parts = measure.of(value.value<PaneCell>());
                for (std::size_t d = 0; d < kPaneDetails.size(); ++d) {
                    least[d] = std::max(least[d], CellMeasure::need(parts, kPaneDetails[d]));
                }
            }
        }
        const auto& [label, twoLines] = labels[static_cast<std::size_t>(c)];
        for (std::size_t d = 0; d < kPaneDetails.size(); ++d) {
            columns[d].push_back(
                {.base = base, .least = least[d], .label = label, .twoLines = twoLines});
        }
    }
    return columns;
}

void PaneTableView::refit() {
    const bool relabelled = followHeader();
    DetailColumns columns = measure(textScale_, header_->fullLabelPixels());
    // The rows at the smaller text sizes are measured again when next asked for.
    smallerColumns_.clear();
    if (columns != columns_ || relabelled) {
        columns_ = std::move(columns);
        applyWidths();
    }
}

void PaneTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyWidths();
}

bool PaneTableView::viewportEvent(QEvent* event) {
    // The rows' view narrows when the vertical scroll bar comes (a second header line can bring
    // it): the columns fit the width left.
    if (event->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(
            this, [this] { applyWidths(); }, Qt::QueuedConnection);
    }
    return QTableView::viewportEvent(event);
}

void PaneTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (at.isValid() && onRowContextMenu) {
        onRowContextMenu(at.row(), event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

PaneTableView::Fit PaneTableView::fitIn(const DetailColumns& columns, int fullPixels,
                                        int leastPixels, double width) {
    // The most detail whose figures and headers fit the width, then smaller header labels with
    // the least detail; the least of both where none fits.
    for (const PaneDetail each : kPaneDetails) {
        const auto& shown = columns[static_cast<std::size_t>(each)];
        if (wholeTableWidth(shown) <= width) {
            return {.detail = each, .pixels = fullPixels, .columns = shown};
        }
    }
    // Only measured when the table is that short of room.
    Fit fit{.detail = kPaneDetails.back(), .pixels = fullPixels, .columns = columns.back()};
    for (int smaller = fullPixels - 1; smaller >= leastPixels; --smaller) {
        std::vector<TableColumn> shown = columns.back();
        const auto& labels = labelNeeds(smaller);
        for (std::size_t c = 0; c < shown.size() && c < labels.size(); ++c) {
            shown[c].label = labels[c].first;
            shown[c].twoLines = labels[c].second;
        }
        fit.pixels = smaller;
        fit.columns = std::move(shown);
        if (wholeTableWidth(fit.columns) <= width) {
            break;
        }
    }
    return fit;
}

int PaneTableView::smallerSizesLabelPixels(double width) {
    int largest = 0;
    for (const double scale : smallerScales_) {
        const int full = panePixels(PaneHeaderView::kLabelSize, scale);
        auto measured = smallerColumns_.find(scale);
        if (measured == smallerColumns_.end()) {
            measured = smallerColumns_.emplace(scale, measure(scale, full)).first;
        }
        largest = std::max(
            largest,
            fitIn(measured->second, full, PaneHeaderView::leastLabelPixelsAt(full), width).pixels);
    }
    return largest;
}

void PaneTableView::applyWidths() {
    const double width = viewport()->width();
    const int full = header_->fullLabelPixels();
    Fit fit = fitIn(columns_, full, header_->leastLabelPixels(), width);
    // Above the default text size the labels are never set smaller than a smaller size sets
    // them at this width: short of room, the table scrolls sideways before they shrink below
    // that. (At the default size and below every column stays in view: the labels shrink as they
    // must.) The smaller sizes' rows are measured only when the labels would shrink below the
    // next one's full size, the most they take there.
    if (!smallerScales_.empty() &&
        fit.pixels < panePixels(PaneHeaderView::kLabelSize, smallerScales_.front())) {
        const int kept = std::min(full, smallerSizesLabelPixels(width));
        if (kept > fit.pixels) {
            fit = fitIn(columns_, full, kept, width);
        }
    }
    fitted_ = std::move(fit.columns);
    header_->setLabelPixels(fit.pixels);
    if (fit.detail != detail_) {
        detail_ = fit.detail;
        delegate_->setDetail(fit.detail);
        viewport()->update();
    }
    const std::vector<double> widths = columnWidths();
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        header_->resizeSection(i, static_cast<int>(widths[i]));
    }
    // A label on a second line makes the whole header two lines high.
    const int height = header_->heightFor(header_->linesShown());
    if (height != header_->minimumHeight()) {
        header_->setFixedHeight(height);
        // The rows start where the header ends: the view places them below the header's height
        // only as its columns change, which a label's second line may come without.
        updateGeometries();
    }
}

}  // namespace pm::app::terminal
