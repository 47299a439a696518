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
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <span>

#include "core/drawn_text.h"
#include "support/layout_probe.h"

namespace pm::test {
namespace screen_texts_detail {

using Entry = ScreenTexts::Entry;

QString lookOf(const QColor& colour, const QFont& font) {
    const int size = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF());
    return colour.name(QColor::HexArgb) + QStringLiteral(" ") + QString::number(size) +
           QStringLiteral("px w") + QString::number(font.weight());
}

// Keeps the texts drawn instead of drawing them.
class Engine : public QPaintEngine {
  public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<Entry> entries;

    void startPainting(QWidget* widget) { painting_ = widget; }
    QWidget* painting() const { return painting_; }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& next) override {
        if (next.state() & DirtyPen) {
            pen_ = next.pen().color();
        }
    }

    void drawTextItem(const QPointF&, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty() || painting_ == nullptr) {
            return;
        }
        entries.push_back({.where = LayoutProbe::pathOf(*painting_),
                           .what = QStringLiteral("painted"),
                           .text = text,
                           .look = lookOf(pen_, item.font())});
    }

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
    QPointer<QWidget> painting_;
    QColor pen_;
};

class Device : public QPaintDevice {
  public:
    explicit Device(QSize size) : size_(size) {}

    QPaintEngine* paintEngine() const override { return &engine; }

    mutable Engine engine;

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return qRound(size_.width() * 25.4 / 96);
            case PdmHeightMM:
                return qRound(size_.height() * 25.4 / 96);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    QSize size_;
};

// Knows which widget paints and hears what hand-drawn views report.
class Listener : public QObject, public core::DrawnTextSink {
  public:
    explicit Listener(Engine& engine) : engine_(engine) {
        qApp->installEventFilter(this);
        core::setDrawnTextSink(this);
    }
    ~Listener() override {
        core::setDrawnTextSink(nullptr);
        qApp->removeEventFilter(this);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            engine_.startPainting(static_cast<QWidget*>(watched));
        }
        return false;
    }

    void drawn(const QPaintDevice* view, std::span<const core::DrawnText> texts) override {
        QWidget* widget = engine_.painting();
        if (widget == nullptr || static_cast<const QPaintDevice*>(widget) != view) {
            return;
        }
        for (const core::DrawnText& drawn : texts) {
            engine_.entries.push_back({.where = LayoutProbe::pathOf(*widget),
                                       .what = QStringLiteral("reported"),
                                       .text = drawn.text,
                                       .look = {}});
        }
    }

  private:
    Engine& engine_;
};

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
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            add("item", combo->itemText(i));
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            add("tab tooltip", tabs->tabToolTip(i));
        }
    } else if (auto* bar = qobject_cast<QMenuBar*>(&widget)) {
        addMenu(entries, where, bar->actions());
    }
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget)) {
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* part = accessible->child(i);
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

std::vector<ScreenTexts::Entry> ScreenTexts::of(QWidget& window) {
    screen_texts_detail::Device device(window.size());
    {
        screen_texts_detail::Listener listening(device.engine);
        window.render(&device, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    std::vector<Entry> entries = std::move(device.engine.entries);
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (QWidget* widget : widgets) {
        if (widget->isVisible()) {
            screen_texts_detail::addUnpainted(entries, *widget);
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> ScreenTexts::differences(const std::vector<Entry>& before,
                                                  const std::vector<Entry>& after) {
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
