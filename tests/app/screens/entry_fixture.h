#pragma once

// A window of the program for the entry screens: its context follows a test appearance (dark
// by default), and the platform services are fakes (the URL launcher records what it opens).

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include "app/terminal/contract_catalog.h"
#include "app/terminal/theme_fixture.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/asset_bundle.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"
#include "support/run_task.h"

namespace pm::app::screens::test {

// A logo drawing that fills its whole box, so that any point inside shows its colour.
inline QByteArray solidArt(int width, int height) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">"
               "<rect width=\"%1\" height=\"%2\" fill=\"black\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

class EntryWindow {
  public:
    explicit EntryWindow(bool fakePlatform = true) {
        // The rain asks the process's catalogue for its symbols: this window's answers.
        terminal::ContractCatalog::setInstance(&catalog);
        if (fakePlatform) {
            auto services = platform::PlatformServices::createFakes(directory.path());
            auto* assets = static_cast<platform::InMemoryAssetBundle*>(services->assets.get());
            assets->files[QStringLiteral("brand/plovermint-logo.svg")] = solidArt(52, 16);
            assets->files[QStringLiteral("brand/kestravon-logo.svg")] = solidArt(18, 18);
            scoped.emplace(std::move(services));
        }
        pm::test::runTask(world.appearance.setMode(shell::ThemeMode::dark));
        context = &terminal::WindowContext::install(
            &window, {.appearance = &world.appearance, .systemBrightness = &world.platform});
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Places the page in the window, shown at that size.
    template <typename Page>
    Page* show(Page* page, int width, int height) {
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        pm::test::drainEvents();
        return page;
    }

    ~EntryWindow() { terminal::ContractCatalog::setInstance(nullptr); }
    EntryWindow(const EntryWindow&) = delete;
    EntryWindow& operator=(const EntryWindow&) = delete;

    void resize(int width, int height) {
        window.resize(width, height);
        pm::test::drainEvents();
    }

    platform::FakeUrlLauncher& launcher() {
        return static_cast<platform::FakeUrlLauncher&>(
            *platform::PlatformServices::instance().urlLauncher);
    }

    terminal::AppStyle scheme() const { return terminal::toMaterialTheme(context->theme()); }

    QTemporaryDir directory;
    platform::InMemoryPreferencesStore catalogStore;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({1u, 2u});
    terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return {}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = catalogStore,
         .clock = core::Clock::system(),
         .random = *random}};
    std::optional<platform::ScopedPlatformServices> scoped;
    terminal::test::ThemeWorld world;
    QWidget window;
    terminal::WindowContext* context = nullptr;
    QVBoxLayout* layout = nullptr;
};

// Where a child lies in an ancestor's coordinates.
inline QRect rectIn(const QWidget* child, const QWidget* ancestor) {
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

}  // namespace pm::app::screens::test
