#include "app/terminal/ui/dock/dock_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/window_context.h"
#include "core/failures.h"
#include "platform/font_registrar.h"

namespace pm::app::terminal {

using dock::DockEdge;
using dock::DockKind;
using dock::DockNode;

namespace {

constexpr char16_t kMaximiseGlyph = 0xE113;  // two arrows apart
constexpr char16_t kRestoreGlyph = 0xE11B;   // two arrows together
constexpr int kTabPadding = 12;
// Tabs that do not fit at their padding give up padding down to this before a title is cut.
constexpr int kLeastTabPadding = 5;
constexpr int kButtonSize = 24;

QColor colourOf(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

// A divider in the border colour, in the accent while pressed or hovered.
class DockHandle : public QSplitterHandle {
  public:
    DockHandle(Qt::Orientation orientation, QSplitter* parent, const DockLook& look)
        : QSplitterHandle(orientation, parent), look_(look) {
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), pressed_ || underMouse() ? look_.accent : look_.border);
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = true;
        update();
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressed_ = false;
        update();
        QSplitterHandle::mouseReleaseEvent(event);
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            update();
        }
        return QSplitterHandle::event(event);
    }

  private:
    const DockLook& look_;
    bool pressed_ = false;
};

class DockSplitter : public QSplitter {
  public:
    DockSplitter(Qt::Orientation orientation, const DockLook& look, QWidget* parent)
        : QSplitter(orientation, parent), look_(look) {}

    // The least size the layout gives the split; its panels may need more, which it then takes.
    void setLeast(QSize least) {
        least_ = least;
        updateGeometry();
    }
    QSize minimumSizeHint() const override {
        return QSplitter::minimumSizeHint().expandedTo(least_);
    }

  protected:
    QSplitterHandle* createHandle() override { return new DockHandle(orientation(), this, look_); }

  private:
    const DockLook& look_;
    QSize least_;
};

// The accent at 35 % over where a drop would land.
class DropPreview : public QWidget {
  public:
    DropPreview(const DockLook& look, QWidget* parent) : QWidget(parent), look_(look) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = look_.accent;
        fill.setAlphaF(DockLook::kPreviewOpacity);
        painter.fillRect(rect(), fill);
    }

  private:
    const DockLook& look_;
};

}  // namespace

DockLook DockLook::of(const TerminalTheme& theme) {
    const chart::ChartTheme& chart = *theme.chart;
    DockLook look;
    look.border = colourOf(theme.chrome.border);
    look.accent = colourOf(theme.chrome.accent);
    look.raised = colourOf(theme.chrome.raised);
    look.panel = colourOf(chart.panel.value_or(chart.background));
    look.bar = colourOf(chart.background);
    look.textSoft = colourOf(chart.textSoft.value_or(chart.textStyle.color));
    look.textStrong = colourOf(chart.textStrong.value_or(chart.textStyle.color));
    look.title.setPixelSize(11);
    look.title.setWeight(QFont::DemiBold);
    return look;
}

// --- View ----------------------------------------------------------------------------------------

DockView::DockView(dock::DockLayout& layout, PanelFactory factory, QWidget* parent)
    : QWidget(parent), layout_(layout), factory_(std::move(factory)), shelf_(new QWidget(this)) {
    setObjectName(QStringLiteral("dock-view"));
    shelf_->hide();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    look_ = DockLook::of(WindowContext::themeOf(this));
    layoutListener_ = layout_.addListener([this] { rebuild(); });
    // Colours only: a language change leaves the dock as it is.
    WindowContext::keepFollowing(*this, [this] { restyle(); }, {.language = false});
    rebuild();
}

DockView::~DockView() = default;

void DockView::restyle() {
    const DockLook look = DockLook::of(WindowContext::themeOf(this));
    if (look.border == look_.border && look.accent == look_.accent && look.panel == look_.panel &&
        look.bar == look_.bar && look.raised == look_.raised && look.textSoft == look_.textSoft &&
        look.textStrong == look_.textStrong) {
        return;
    }
    look_ = look;
    rebuild();
}

void DockView::rebuild() {
    for (auto& [serial, widget] : panels_) {
        if (widget) {
            widget->hide();
            widget->setParent(shelf_);
        }
    }
    if (content_) {
        // Later: the rebuild may come from a click or a drop inside the old widgets.
        content_->hide();
        layout()->removeWidget(content_);
        if (dragging_) {
            retired_.emplace_back(content_);
        } else {
            content_->deleteLater();
        }
    }
    areas_.clear();
    splitters_.clear();
    DockNode* maximised = layout_.maximised();
    content_ = build(maximised != nullptr ? *maximised : *layout_.root(), this);
    layout()->addWidget(content_);
    content_->show();

    for (auto it = panels_.begin(); it != panels_.end();) {
        if (layout_.findSerial(it->first) == nullptr) {
            if (it->second) {
                it->second->deleteLater();
            }
            it = panels_.erase(it);
        } else {
            ++it;
        }
    }
}

void DockView::retitle() {
    for (const auto& [serial, area] : areas_) {
        if (area) {
            area->header()->retitle();
        }
    }
}

void DockView::releaseRetired() {
    for (const auto& widget : retired_) {
        if (widget) {
            widget->deleteLater();
        }
    }
    retired_.clear();
}

QWidget* DockView::build(DockNode& node, QWidget* parent) {
    if (node.isSplit()) {
        return buildSplit(node, parent);
    }
    auto* area = new dock_detail::DockArea(*this, node, parent);
    for (const DockNode* item : node.items()) {
        areas_[item->serial()] = area;
    }
    return area;
}

QWidget* DockView::buildSplit(DockNode& node, QWidget* parent) {
    const bool row = node.kind() == DockKind::row;
    auto* splitter = new DockSplitter(row ? Qt::Horizontal : Qt::Vertical, look_, parent);
    splitter->setObjectName(row ? QStringLiteral("dock-row") : QStringLiteral("dock-column"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(DockLook::kHandle);
    splitters_.emplace_back(splitter);
    QList<int> sizes;
    for (int i = 0; i < node.childCount(); ++i) {
        DockNode* child = node.child(i);
        QWidget* widget = build(*child, splitter);
        // The layout's least extent, or more where a panel needs more (the watchlist's columns
        // it always shows): the splitter takes that from the neighbours.
        const int least = static_cast<int>(std::ceil(child->minimalExtent(node.kind())));
        const QSize leastSize = row ? QSize(least, 0) : QSize(0, least);
        if (auto* area = qobject_cast<dock_detail::DockArea*>(widget)) {
            area->setLeast(leastSize);
        } else if (auto* split = dynamic_cast<DockSplitter*>(widget)) {
            split->setLeast(leastSize);
        } else {
            widget->setMinimumSize(leastSize);
        }
        splitter->addWidget(widget);
        // Proportions: the splitter scales them to its extent.
        sizes << std::max(1, static_cast<int>(std::lround(child->weight().value_or(0) * 100000)));
    }
    splitter->setSizes(sizes);
    DockNode* split = &node;
    const QPointer<QSplitter> guard(splitter);
    connect(splitter, &QSplitter::splitterMoved, this, [this, split, guard] {
        // Only a splitter of the tree shown now: its node is still in the layout.
        if (!guard || std::find(splitters_.begin(), splitters_.end(), guard) == splitters_.end()) {
            return;
        }
        std::vector<double> weights;
        for (const int size : guard->sizes()) {
            weights.push_back(size);
        }
        layout_.setWeights(split, weights);
    });
    return splitter;
}

QWidget* DockView::panelFor(const DockNode& item) {
    auto& slot = panels_[item.serial()];
    if (!slot) {
        QWidget* made = nullptr;
        try {
            made = factory_ ? factory_(item) : nullptr;
        } catch (...) {
            core::logFailure(
                QStringLiteral("dock: making the panel ") + item.id() + QStringLiteral(": "),
                std::current_exception());
        }
        if (made == nullptr) {
            made = new QWidget;
            made->setObjectName(QStringLiteral("dock-panel:") + item.id());
        }
        slot = made;
    }
    return slot;
}

dock::DockNode* DockView::areaNodeOf(const QString& id) const {
    DockNode* item = layout_.findItem(id);
    if (item == nullptr) {
        return nullptr;
    }
    return item->parent() != nullptr && item->parent()->isTabs() ? item->parent() : item;
}

QWidget* DockView::panel(const QString& id) const {
    const DockNode* item = layout_.findItem(id);
    if (item == nullptr) {
        return nullptr;
    }
    const auto it = panels_.find(item->serial());
    return it != panels_.end() ? it->second.data() : nullptr;
}

QWidget* DockView::areaOf(const QString& id) const {
    const DockNode* item = layout_.findItem(id);
    if (item == nullptr) {
        return nullptr;
    }
    const auto it = areas_.find(item->serial());
    return it != areas_.end() ? it->second.data() : nullptr;
}

dock_detail::DockHeader* DockView::headerOf(const QString& id) const {
    auto* area = qobject_cast<dock_detail::DockArea*>(areaOf(id));
    return area != nullptr ? area->header() : nullptr;
}

std::vector<QSplitter*> DockView::splitters() const {
    std::vector<QSplitter*> out;
    for (const auto& splitter : splitters_) {
        if (splitter) {
            out.push_back(splitter);
        }
    }
    return out;
}

namespace dock_detail {

DropZone dropZoneAt(QPoint point, QSize size, int barHeight, const std::vector<int>& tabRights) {
    DropZone zone;
    const QRect whole(QPoint(0, 0), size);
    if (!whole.contains(point)) {
        return zone;
    }
    if (point.y() < barHeight) {
        zone.kind = DropZone::Kind::into;
        zone.index = static_cast<int>(tabRights.size());
        int left = 0;
        for (std::size_t i = 0; i < tabRights.size(); ++i) {
            const int middle = (left + tabRights[i]) / 2;
            if (point.x() < middle) {
                zone.index = static_cast<int>(i);
                break;
            }
            left = tabRights[i];
        }
        zone.preview = QRect(0, 0, size.width(), barHeight);
        return zone;
    }
    const QRect content(0, barHeight, size.width(), size.height() - barHeight);
    const double fx = double(point.x()) / std::max(1, content.width());
    const double fy = double(point.y() - content.top()) / std::max(1, content.height());
    struct Near {
        double distance;
        DockEdge edge;
    };
    const Near sides[] = {{fx, DockEdge::left},
                          {fy, DockEdge::top},
                          {1 - fx, DockEdge::right},
                          {1 - fy, DockEdge::bottom}};
    const Near* nearest = &sides[0];
    for (const Near& side : sides) {
        if (side.distance < nearest->distance) {
            nearest = &side;
        }
    }
    if (nearest->distance < 0.25) {
        zone.kind = DropZone::Kind::edge;
        zone.edge = nearest->edge;
        const int w = content.width() / 2;
        const int h = content.height() / 2;
        switch (zone.edge) {
            case DockEdge::left:
                zone.preview = QRect(content.left(), content.top(), w, content.height());
                break;
            case DockEdge::right:
                zone.preview = QRect(content.right() + 1 - w, content.top(), w, content.height());
                break;
            case DockEdge::top:
                zone.preview = QRect(content.left(), content.top(), content.width(), h);
                break;
            case DockEdge::bottom:
                zone.preview = QRect(content.left(), content.bottom() + 1 - h, content.width(), h);
                break;
        }
        return zone;
    }
    zone.kind = DropZone::Kind::into;
    zone.index = static_cast<int>(tabRights.size());
    zone.preview = content;
    return zone;
}

// --- Header --------------------------------------------------------------------------------------

DockHeader::DockHeader(DockView& view, const DockNode& area, QWidget* parent)
    : QWidget(parent), view_(view), maximise_(new QToolButton(this)) {
    setObjectName(QStringLiteral("dock-header"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    for (const DockNode* item : area.items()) {
        tabs_.push_back({item->id(), item->item().name, item->item().icon});
    }
    anchor_ = tabs_.front().id;
    const bool maximised = view.dockLayout().maximised() == &area;
    maximise_->setObjectName(maximised ? QStringLiteral("dock-restore")
                                       : QStringLiteral("dock-maximise"));
    maximise_->setAutoRaise(true);
    maximise_->setFixedSize(kButtonSize, kButtonSize);
    maximise_->setCursor(Qt::PointingHandCursor);
    QFont glyphs = platform::iconFont(QStringLiteral("Lucide"), DockLook::kButtonGlyph);
    maximise_->setFont(glyphs);
    maximise_->setText(QString(QChar(maximised ? kRestoreGlyph : kMaximiseGlyph)));
    maximise_->setAccessibleName(area.isTabs() ? QString() : tabs_.front().title);
    maximise_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                 .arg(view.look().textSoft.name(QColor::HexArgb)));
    connect(maximise_, &QToolButton::clicked, this, [this] {
        dock::DockLayout& layout = view_.dockLayout();
        if (layout.maximised() != nullptr) {
            layout.restore();
        } else if (DockNode* area = node()) {
            layout.maximise(area);
        }
    });
    setFixedHeight(DockLook::kBarHeight);
    layoutTabs();
}

DockNode* DockHeader::node() const {
    return view_.areaNodeOf(anchor_);
}

void DockHeader::retitle() {
    const DockNode* area = node();
    if (area == nullptr) {
        return;
    }
    for (Tab& tab : tabs_) {
        if (const DockNode* item = view_.dockLayout().findItem(tab.id)) {
            tab.title = item->item().name;
        }
    }
    maximise_->setAccessibleName(area->isTabs() ? QString() : tabs_.front().title);
    layoutTabs();
    update();
}

QString DockHeader::title(int index) const {
    return tabs_.at(static_cast<std::size_t>(index)).title;
}

QRect DockHeader::tabRect(int index) const {
    return rects_.at(static_cast<std::size_t>(index));
}

int DockHeader::selected() const {
    const DockNode* area = node();
    return area != nullptr && area->isTabs() ? area->selected() : 0;
}

std::vector<int> DockHeader::tabRights() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    std::vector<int> out;
    for (const auto& rect : rects_) {
        out.push_back(rtl ? width() - rect.left() : rect.right() + 1);
    }
    return out;
}

int DockHeader::tabAt(QPoint point) const {
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        if (rects_[i].contains(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QSize DockHeader::sizeHint() const {
    const int tabs = rects_.empty() ? 0 : tabRights().back();
    return {tabs + kButtonSize + 6, DockLook::kBarHeight};
}

QSize DockHeader::minimumSizeHint() const {
    return {kButtonSize + 6, DockLook::kBarHeight};
}

void DockHeader::layoutTabs() {
    rects_.clear();
    const QFontMetrics metrics(view_.look().title);
    // Tabs from the start edge, the maximise button at the end edge (mirrored right to left).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Tabs that do not fit beside the button give up padding, then their icons, before their
    // titles are cut.
    int titles = 0;
    int icons = 0;
    for (const auto& tab : tabs_) {
        titles += metrics.horizontalAdvance(tab.title);
        icons += tab.icon ? DockLook::kIconSize + DockLook::kIconGap : 0;
    }
    const int room = roomForTabs().width();
    const int count = std::max<int>(1, static_cast<int>(tabs_.size()));
    const auto paddingFor = [&](int content) {
        return std::clamp((room - content) / (2 * count), kLeastTabPadding, kTabPadding);
    };
    padding_ = paddingFor(titles + icons);
    icons_ = titles + icons + 2 * count * padding_ <= room || icons == 0;
    if (!icons_) {
        padding_ = paddingFor(titles);
    }
    int x = 0;
    for (const auto& tab : tabs_) {
        const int icon = tab.icon && icons_ ? DockLook::kIconSize + DockLook::kIconGap : 0;
        const int w = padding_ + icon + metrics.horizontalAdvance(tab.title) + padding_;
        rects_.emplace_back(rtl ? width() - x - w : x, 0, w, DockLook::kBarHeight);
        x += w;
    }
    const int button = width() - kButtonSize - 3;
    maximise_->move(rtl ? width() - button - kButtonSize : button,
                    (DockLook::kBarHeight - kButtonSize) / 2);
}

void DockHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        layoutTabs();
        update();
    }
}

void DockHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTabs();
}

QRect DockHeader::roomForTabs() const {
    // Tabs that do not fit stop short of the maximise button.
    const int button = kButtonSize + 6;
    return layoutDirection() == Qt::RightToLeft ? QRect(button, 0, width() - button, height())
                                                : QRect(0, 0, width() - button, height());
}

// The tab's title room after its paddings and icon, from the tab's start edge.
QRect DockHeader::titleRect(int index) const {
    const auto i = static_cast<std::size_t>(index);
    QRect text = rects_.at(i).adjusted(padding_, 0, -padding_, 0);
    if (tabs_.at(i).icon && icons_) {
        const int used = DockLook::kIconSize + DockLook::kIconGap;
        text = layoutDirection() == Qt::RightToLeft ? text.adjusted(0, 0, -used, 0)
                                                    : text.adjusted(used, 0, 0, 0);
    }
    return text;
}

QString DockHeader::shownTitle(int index) const {
    const QRect whole = titleRect(index);
    const QRect shown = whole.intersected(roomForTabs());
    const QString& title = tabs_.at(static_cast<std::size_t>(index)).title;
    // A tab is as wide as its title's advance; eliding to exactly that width can still cut it
    // by a rounding, so only a tab the button cuts is elided.
    if (shown.width() >= whole.width()) {
        return title;
    }
    return QFontMetrics(view_.look().title).elidedText(title, Qt::ElideRight, shown.width());
}

void DockHeader::paintEvent(QPaintEvent*) {
    const DockLook& look = view_.look();
    QPainter painter(this);
    painter.fillRect(rect(), look.bar);
    painter.fillRect(QRect(0, height() - 1, width(), 1), look.border);
    const int shown = selected();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect room = roomForTabs();
    painter.setClipRect(room);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const QRect r = rects_[i];
        const int index = static_cast<int>(i);
        const bool isShown = index == shown;
        if (isShown) {
            painter.fillRect(r.adjusted(0, 0, 0, -1), look.panel);
            painter.fillRect(QRect(r.left(), 0, r.width(), 2), look.accent);
        } else if (index == hovered_) {
            painter.fillRect(r.adjusted(0, 0, 0, -1), look.raised);
        }
        const QColor colour = isShown ? look.textStrong : look.textSoft;
        // Icon then title from the tab's start edge.
        if (tabs_[i].icon && icons_) {
            const QRect padded = r.adjusted(padding_, 0, -padding_, 0);
            const int iconX = rtl ? padded.right() + 1 - DockLook::kIconSize : padded.left();
            ui::drawGlyph(painter,
                          QRectF(iconX, (r.height() - DockLook::kIconSize) / 2.0,
                                 DockLook::kIconSize, DockLook::kIconSize),
                          static_cast<char16_t>(*tabs_[i].icon), colour, DockLook::kIconSize);
        }
        painter.setFont(look.title);
        painter.setPen(colour);
        painter.drawText(
            titleRect(index).intersected(room),
            Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
            shownTitle(index));
    }
}

void DockHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = tabAt(event->position().toPoint());
    pressAt_ = event->position().toPoint();
    if (pressed_ >= 0) {
        DockNode* area = node();
        if (area != nullptr && area->isTabs() && area->selected() != pressed_) {
            view_.dockLayout().setSelected(area, pressed_);
            view_.dockLayout().notify();
            return;  // this header goes with the rebuild
        }
    }
}

void DockHeader::mouseMoveEvent(QMouseEvent* event) {
    const int over = tabAt(event->position().toPoint());
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
        const int index = pressed_;
        pressed_ = -1;
        startDrag(index);
    }
}

void DockHeader::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = -1;
    QWidget::mouseReleaseEvent(event);
}

void DockHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    if (index < 0) {
        return;
    }
    dock::DockLayout& layout = view_.dockLayout();
    if (layout.maximised() != nullptr) {
        layout.restore();
    } else if (DockNode* item = layout.findItem(tabs_[static_cast<std::size_t>(index)].id)) {
        layout.maximise(item);
    }
}

void DockHeader::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QWidget::leaveEvent(event);
}

void DockHeader::startDrag(int index) {
    const QString id = tabs_.at(static_cast<std::size_t>(index)).id;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(DockView::kMimeType), id.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab(rects_.at(static_cast<std::size_t>(index))));
    drag->setHotSpot(pressAt_ - rects_.at(static_cast<std::size_t>(index)).topLeft());
    // A drop rebuilds the view; this header stays until the drag is over.
    DockView& view = view_;
    view.dragging_ = true;
    drag->exec(Qt::MoveAction);
    view.dragging_ = false;
    view.releaseRetired();
}

// --- Area ----------------------------------------------------------------------------------------

DockArea::DockArea(DockView& view, const DockNode& area, QWidget* parent)
    : QWidget(parent),
      view_(view),
      header_(new DockHeader(view, area, this)),
      stack_(new QStackedWidget(this)),
      preview_(new DropPreview(view.look(), this)) {
    setObjectName(area.isTabs() ? QStringLiteral("dock-tabs") : QStringLiteral("dock-item"));
    anchor_ = area.items().front()->id();
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, view.look().panel);
    setPalette(palette);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(header_);
    box->addWidget(stack_, 1);
    for (const DockNode* item : area.items()) {
        stack_->addWidget(view.panelFor(*item));
    }
    stack_->setCurrentIndex(area.isTabs() ? area.selected() : 0);
    preview_->raise();
}

void DockArea::setLeast(QSize least) {
    least_ = least;
    updateGeometry();
}

QSize DockArea::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(least_);
}

DockNode* DockArea::node() const {
    return view_.areaNodeOf(anchor_);
}

void DockArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (preview_->isVisible()) {
        preview_->setGeometry(zone_.preview);
    }
}

void DockArea::showZone(const DropZone& zone) {
    zone_ = zone;
    if (zone.kind == DropZone::Kind::none) {
        preview_->hide();
        return;
    }
    preview_->setGeometry(zone.preview);
    preview_->raise();
    preview_->show();
}

DropZone DockArea::zoneAt(QPoint point) const {
    if (layoutDirection() != Qt::RightToLeft) {
        return dropZoneAt(point, size(), DockLook::kBarHeight, header_->tabRights());
    }
    // Right to left the tabs and the splitters run from the right edge: the zone is found in
    // the mirrored area, and its preview mirrored back.
    const QPoint mirrored(width() - 1 - point.x(), point.y());
    DropZone zone = dropZoneAt(mirrored, size(), DockLook::kBarHeight, header_->tabRights());
    zone.preview.moveLeft(width() - zone.preview.x() - zone.preview.width());
    return zone;
}

void DockArea::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(DockView::kMimeType))) {
        return;
    }
    event->acceptProposedAction();
    showZone(zoneAt(event->position().toPoint()));
}

void DockArea::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(DockView::kMimeType))) {
        return;
    }
    event->acceptProposedAction();
    showZone(zoneAt(event->position().toPoint()));
}

void DockArea::dragLeaveEvent(QDragLeaveEvent*) {
    showZone({});
}

void DockArea::dropEvent(QDropEvent* event) {
    const QString id =
        QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(DockView::kMimeType)));
    const DropZone zone = zoneAt(event->position().toPoint());
    showZone({});
    DockNode* target = node();
    if (target == nullptr || id.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    dock::DockLayout& layout = view_.dockLayout();
    // A drop may leave this area behind: nothing of it is touched after the move.
    if (zone.kind == DropZone::Kind::edge) {
        layout.moveToEdge(id, target, zone.edge);
    } else if (zone.kind == DropZone::Kind::into) {
        layout.moveInto(id, target, target->isTabs() ? zone.index : std::min(zone.index, 1));
    }
}

}  // namespace dock_detail

}  // namespace pm::app::terminal
