#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "api/generated/records.h"
#include "app/screens/heatmap/heat_scale.h"
#include "app/screens/heatmap/heatmap_layout.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/window_intents.h"
#include "core/life_token.h"

class QBoxLayout;
class QLabel;
class QStackedLayout;

namespace pm::api {
class EndpointExchange;
}
namespace pm::core {
class TimerFactory;
}

namespace pm::app::screens {

class ShownPoller;
class TreemapView;

// The scale legend: the nine chips of the heat scale in step order, each lettered with its
// label in the ink for its colour, its range as the tooltip; the chip under the pointer is
// framed and reported.
class HeatLegend : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kChipWidth = 44;
    static constexpr int kChipHeight = 22;
    static constexpr int kGap = 3;

    explicit HeatLegend(std::function<void(std::optional<int> step)> onHighlight,
                        QWidget* parent = nullptr);

    void set(HeatPalette palette, std::optional<int> highlight, QColor frame);
    QRect chipRect(int step) const;
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::optional<int> chipAt(QPoint point) const;
    std::function<void(std::optional<int>)> onHighlight_;
    HeatPalette palette_;
    std::optional<int> highlight_;
    QColor frame_;
};

struct HeatmapScreenOptions {
    // Opens a contract's chart (the phone); none: a tap shows it on the floor.
    std::function<void(const QString& symbol)> onOpenChart;
    // None: the app's client.
    api::EndpointExchange* exchange = nullptr;
    // None: the app's catalog.
    terminal::ContractCatalog* catalog = nullptr;
    // The poll's timers; none: the system clock.
    core::TimerFactory* timers = nullptr;
    // Navigates the main window; none: the floor host's navigation.
    std::function<void(const QString& address)> navigate;
    // Opens a symbol window; none: the floor's window manager.
    terminal::OpenSymbolWindow openSymbolWindow;
};

// The market at a glance: every catalog contract with a tile today as a rectangle of a
// squarified treemap sized by the value traded today, coloured by the change since 00:00 UTC and
// grouped by category. Loads every 2 seconds while shown; at most one request in flight.
class HeatmapScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr int kMaxWidth = 1200;
    // Between the header and the map.
    static constexpr int kHeaderGap = 12;
    static constexpr int kCompactHeaderGap = 8;

    explicit HeatmapScreen(QWidget* parent = nullptr)
        : HeatmapScreen(HeatmapScreenOptions{}, parent) {}
    explicit HeatmapScreen(HeatmapScreenOptions options, QWidget* parent = nullptr);
    ~HeatmapScreen() override;

    bool failed() const { return failed_; }
    bool busy() const { return busy_; }
    bool ticking() const;
    int loads() const { return loads_; }
    std::optional<int> highlight() const { return highlight_; }
    const std::vector<HeatEntry>& entries() const { return entries_; }
    TreemapView* treemap() const { return treemap_; }
    HeatLegend* legend() const { return legend_; }
    // The centred line shown instead of the map.
    QLabel* message() const { return message_; }

    // Opens a contract: the phone's chart when given, else the floor with it.
    void open(const QString& symbol);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void placeFrame();
    void load();
    QCoro::Task<void> fetch();
    void setHighlight(std::optional<int> step);
    void showFigures(const HeatEntry& entry);
    void showMenu(const QString& symbol, QPoint globalPos);
    bool compact() const;
    terminal::ContractCatalog& catalog() const;
    api::EndpointExchange& exchange() const;

    HeatmapScreenOptions options_;
    QHash<QString, api::HeatTileWire> tiles_;
    std::vector<HeatEntry> entries_;
    bool failed_ = false;
    bool busy_ = false;
    int loads_ = 0;
    std::optional<int> highlight_;
    QBoxLayout* header_ = nullptr;
    QWidget* headerText_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* caption_ = nullptr;
    HeatLegend* legend_ = nullptr;
    QWidget* gap_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QLabel* message_ = nullptr;
    TreemapView* treemap_ = nullptr;
    QBoxLayout* frame_ = nullptr;
    ShownPoller* poller_ = nullptr;
    terminal::ContractCatalog::Listener catalogListener_;
    core::LifeToken life_;
};

// The figures sheet of one entry (compact layout): name, symbol and category, then the last
// price, the change coloured by its step and the value traded today.
QWidget* makeHeatFigures(const HeatEntry& entry, const terminal::TerminalTheme& theme,
                         const terminal::ContractCatalog& catalog, QWidget* parent = nullptr);

}  // namespace pm::app::screens
