#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <memory>

#include "app/settings/theme_resolver.h"
#include "app/terminal/chart_controls/chart_art.h"
#include "app/terminal/contract_catalog.h"
#include "core/observable.h"

namespace pm::chart {
class ChartController;
}
namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {
class ContractCatalog;
}

namespace pm::app::terminal::ui {

// Keeps one chart's theme in step with the app: the window's terminal theme, the interface
// font, the text size (larger in the compact layout), the language and number format; and the
// layout settings of the compact layout (no trade chips, one sub-pane study); and the chart's
// watermark and legend icon at the screen's pixel ratio. Watches the widget it binds for
// language, locale and size changes across the compact width, and its window for screens.
class ChartThemeBinder : public QObject {
    Q_OBJECT

  public:
    struct Args {
        chart::ChartController* controller = nullptr;
        QWidget* widget = nullptr;
        shell::Appearance* appearance = nullptr;  // none: Appearance::instance()
        ContractCatalog* catalog = nullptr;       // none: no catalog to follow
        // The desk's active symbol, if followed: its contract's glyph is the legend icon.
        core::Observable<std::optional<QString>>* symbol = nullptr;
        const platform::AssetBundle* assets = nullptr;  // none: the platform's assets
        chart_controls::ChartArt::Post post;            // none: the event loop
    };
    explicit ChartThemeBinder(Args args);
    ~ChartThemeBinder() override;

    // Reads everything again and installs a new chart theme when any of its inputs changed.
    void apply();
    // How many chart themes were installed.
    int installs() const { return installs_; }
    const chart_controls::ChartArt& art() const { return *art_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Key {
        QString themeId;
        shell::ChartLook look;
        const i18n::Translations* texts = nullptr;
        const i18n::Fmt* fmt = nullptr;
        friend bool operator==(const Key&, const Key&) = default;
    };
    bool compact() const;
    void applyArt();
    void followScreen();

    Args args_;
    QPointer<QWidget> widget_;
    std::optional<Key> lastKey_;
    bool lastCompact_ = false;
    qreal lastRatio_ = 1;
    std::unique_ptr<chart_controls::ChartArt> art_;
    int installs_ = 0;
    core::ListenerList<>::Handle appearanceListener_;
    ContractCatalog::Listener catalogListener_;
    core::ListenerList<>::Handle symbolListener_;
    QMetaObject::Connection fontsConnection_;
    QMetaObject::Connection screenConnection_;
};

}  // namespace pm::app::terminal::ui
