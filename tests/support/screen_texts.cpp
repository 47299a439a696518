// The screen's texts need Qt Widgets: only the views' form of the support library builds them.
#if PM_TEST_VIEWS

#include "support/screen_texts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointer>
#include <QTabBar>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>

#include "core/drawn_text.h"
#include "support/layout_probe.h"
#include "support/recording_device.h"

namespace pm::test {
namespace screen_texts_detail {

using Entry = ScreenTexts::Entry;

// An opaque black font of 13 pixels and weight 400 gives "#ff000000 13px w400". pixelSize() is -1
// for a font sized in points, and its rounded point size is used then. The alpha is part of the
// name, so a text that merely fades has another look.
QString lookOf(const QColor& colour, const QFont& font) {
    const int size = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF());
    return colour.name(QColor::HexArgb) + QStringLiteral(" ") + QString::number(size) +
           QStringLiteral("px w") + QString::number(font.weight());
}

// Keeps the texts drawn instead of drawing them.
class Engine : public QPaintEngine {
  public:
    // Claiming every feature makes QPainter hand its work over as it is, instead of emulating what
    // an engine lacks, so texts arrive as text items.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<Entry> entries;

    // The window painted, and its texts of a moment.
    void leaveOut(const QWidget& window, std::span<const ScreenTexts::TimedText> timed) {
        // Has to run before the render: timedAt() finds nothing while window_ is null. timedSeen_
        // runs parallel to timed_, so both are set anew together.
        window_ = &window;
        timed_.assign(timed.begin(), timed.end());
        timedSeen_.assign(timed.size(), false);
    }

    void startPainting(QWidget* widget) { painting_ = widget; }
    QWidget* painting() const { return painting_; }
    // A report carries no font or colour here, so the look stays empty and a change of style alone
    // makes no difference in these entries.
    void reported(const QWidget& widget, std::span<const core::DrawnText> texts) {
        for (const core::DrawnText& drawn : texts) {
            entries.push_back({.where = LayoutProbe::pathOf(widget),
                               .what = QStringLiteral("reported"),
                               .text = drawn.text,
                               .look = {}});
        }
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // The painter flags what changed since the last call, so the pen and transform are kept for
    // the text items that follow.
    void updateState(const QPaintEngineState& next) override {
        if (next.state() & DirtyPen) {
            pen_ = next.pen().color();
        }
        if (next.state() & DirtyTransform) {
            transform_ = next.transform();
        }
    }

    // An entry's path comes from the widget painting now, so a text drawn while none is known is
    // dropped, as is a blank one.
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty() || painting_ == nullptr) {
            return;
        }
        Entry entry{.where = LayoutProbe::pathOf(*painting_),
                    .what = QStringLiteral("painted"),
                    .text = text,
                    .look = lookOf(pen_, item.font())};
        if (const std::optional<std::size_t> timed = timedAt(at)) {
            // One entry however many items (scripts, runs) the text was set in.
            if (!timedSeen_[*timed]) {
                // The placeholder replaces the drawn text, so a clock that moved on between two
                // collections still gives equal entries. The look is that of the first item.
                timedSeen_[*timed] = true;
                entry.text = timed_[*timed].placeholder;
                entries.push_back(std::move(entry));
            }
            return;
        }
        entries.push_back(std::move(entry));
    }

    // Shapes and images leave no entry. The empty overrides also keep QPaintEngine's defaults from
    // breaking a shape down into further draw calls.
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

  private:
    // The text of a moment whose box holds the start of the baseline of an item the widget that
    // paints now sets at `at` (the painter's coordinates).
    std::optional<std::size_t> timedAt(const QPointF& at) const {
        if (window_ == nullptr) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < timed_.size(); ++i) {
            if (timed_[i].widget != painting_) {
                continue;
            }
            // The transform takes the item to the window's coordinates, and subtracting the
            // widget's origin there gives its own, which the box is in. For a widget at (40, 100),
            // an item set at (5, 12) maps to (45, 112) and comes back as (5, 12). Where boxes
            // overlap, the first one listed wins.
            const QPointF local = transform_.map(at) - painting_->mapTo(window_, QPointF());
            if (timed_[i].box.contains(local)) {
                return i;
            }
        }
        return std::nullopt;
    }

    // A QPointer turns null when its widget is destroyed, so a later text item is skipped instead
    // of reaching a dead widget.
    QPointer<QWidget> painting_;
    QColor pen_;
    QTransform transform_;
    const QWidget* window_ = nullptr;
    std::vector<ScreenTexts::TimedText> timed_;
    std::vector<bool> timedSeen_;
};

using Device = RecordingDevice<Engine>;
using Listener = PaintListener<Engine>;

// Walks submenus depth first, each action's path extending its parent's. A hidden action is
// skipped together with its whole submenu.
void addMenu(std::vector<Entry>& entries, const QString& where, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        const QString path =
            where + QStringLiteral("/") +
            (action->objectName().isEmpty() ? action->text() : action->objectName());
        const auto add = [&](const char* what, const QString& text) {
            if (!text.trimmed().isEmpty()) {
                entries.push_back({.where = path, .what = QString::fromLatin1(what), .text = text});
            }
        };
        add("menu item", action->text());
        // An action without a tooltip of its own returns its text stripped of the mnemonic mark:
        // "&Save" gives "Save", which would repeat the item, so it is left out.
        if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&'))) {
            add("menu tooltip", action->toolTip());
        }
        add("shortcut", action->shortcut().toString(QKeySequence::NativeText));
        if (QMenu* menu = action->menu()) {
            addMenu(entries, path, menu->actions());
        }
    }
}

// What a widget says without painting it.
void addUnpainted(std::vector<Entry>& entries, QWidget& widget) {
    const QString where = LayoutProbe::pathOf(widget);
    const auto add = [&](const char* what, const QString& text) {
        if (!text.trimmed().isEmpty()) {
            entries.push_back({.where = where, .what = QString::fromLatin1(what), .text = text});
        }
    };
    add("tooltip", widget.toolTip());
    add("accessible name", widget.accessibleName());
    add("accessible description", widget.accessibleDescription());
    if (widget.isWindow()) {
        add("window title", widget.windowTitle());
    }
    // A closed combo box paints just its current item, so the others are read from the model here.
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            add("item", combo->itemText(i));
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            add("tab tooltip", tabs->tabToolTip(i));
        }
    } else if (auto* bar = qobject_cast<QMenuBar*>(&widget)) {
        // Menus that are closed are not visible widgets, so their items are reached through the
        // bar's actions.
        addMenu(entries, where, bar->actions());
    }
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget)) {
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* part = accessible->child(i);
            // A child backed by an object, such as a widget, is not a part drawn by this one;
            // visible child widgets get their own turn in of(). What remains are parts without an
            // object, such as the cells of a view.
            if (part == nullptr || part->object() != nullptr || part->state().invisible) {
                continue;
            }
            add("painted part", part->text(QAccessible::Name));
            add("painted part's description", part->text(QAccessible::Description));
        }
    }
}

}  // namespace screen_texts_detail

std::string ScreenTexts::Entry::describe() const {
    return (where + QStringLiteral(" ") + what + QStringLiteral(": \"") + text +
            QStringLiteral("\"") + (look.isEmpty() ? QString() : QStringLiteral(" ") + look))
        .toStdString();
}

// Paints the window into the recording engine, adds what its visible widgets say unpainted, and
// returns it all sorted.
std::vector<ScreenTexts::Entry> ScreenTexts::of(QWidget& window, std::span<const TimedText> timed) {
    screen_texts_detail::Device device(window.size());
    device.engine.leaveOut(window, timed);
    {
        // The listener refers to the device's engine, so it lives in this inner scope: its event
        // filter and text sink are gone before the entries are moved out.
        screen_texts_detail::Listener listening(device.engine);
        window.render(&device, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    std::vector<Entry> entries = std::move(device.engine.entries);
    // findChildren() searches all levels but leaves out the window itself, so it goes in first.
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (QWidget* widget : widgets) {
        // isVisible() is false throughout a window that is not shown, so such a window adds no
        // tooltips, names or menu items.
        if (widget->isVisible()) {
            screen_texts_detail::addUnpainted(entries, *widget);
        }
    }
    // Sorting makes the result independent of the order of painting. Equal entries stay, since
    // differences() counts them.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> ScreenTexts::differences(const std::vector<Entry>& before,
                                                  const std::vector<Entry>& after) {
    // Counts each entry's occurrences after minus those before. One found twice before and five
    // times after ends at 3 and gives one "+" line with "(x3)"; a text whose look changed gives a
    // "-" line and a "+" line.
    std::map<Entry, int> counts;
    for (const Entry& entry : before) {
        --counts[entry];
    }
    for (const Entry& entry : after) {
        ++counts[entry];
    }
    std::vector<std::string> lines;
    for (const auto& [entry, count] : counts) {
        if (count != 0) {
            lines.push_back((count < 0 ? "- " : "+ ") + entry.describe() +
                            (std::abs(count) > 1 ? " (x" + std::to_string(std::abs(count)) + ")"
                                                 : std::string()));
        }
    }
    return lines;
}

}  // namespace pm::test

#endif  // PM_TEST_VIEWS
