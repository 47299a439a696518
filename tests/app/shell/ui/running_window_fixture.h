#pragma once

// The main window as the program runs it: the app's root (every window's app under one
// translation provider) fills the main window's host view and gives it the menu bar, a language
// service over the process's locale settings picks the language, and the contract catalog and the
// settings page follow that service as the program's do. The window signs in on the local floor
// server; restart() closes the main window's app and starts it again, as a new start of the
// program would show it, over the same session, language and stored choices.
//
// The settings page is made over the test's services, without the push and e-mail sections: the
// process-wide ones keep the first client they meet, and a test program runs many tests.

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/mac_windows.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/ui/mac_app.h"
#include "app/mac/ui/mac_menus.h"
#include "app/mac/view_registry.h"
#include "app/screens/settings_screen.h"
#include "app/settings/consent.h"
#include "app/settings/language.h"
#include "app/shell/ui/app_shell.h"
#include "app/sound/voice.h"
#include "app/terminal/ui/window_context.h"
#include "main_window_fixture.h"

namespace pm::app::shell {

class RunningMainWindow : public MainWindowOnTheFloor {
  protected:
    static constexpr QSize kWindowSize{1440, 900};

    RunningMainWindow() {
        catalog_ = std::make_unique<terminal::ContractCatalog>(terminal::ContractCatalog::Services{
            .fetch = terminal::ContractCatalog::fetchFrom(auth::clientWiring().client()),
            .languageTag =
                [] { return i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()); },
            .language = &language(),
            .preferences = preferences_,
            .clock = core::Clock::system(),
            .random = *random});
        terminal::ContractCatalog::setInstance(catalog_.get());
        registry_.registerView(&host_);
        terminal::WindowContext::install(&host_,
                                         {.appearance = &appearance_, .styleWindow = false});
        host_.resize(kWindowSize);
    }
    ~RunningMainWindow() override {
        stop();
        // Back to English for what the process runs next.
        if (i18n::LocaleSettings::instance().currentLocale() != i18n::AppLocale::en ||
            &i18n::Fmt::current() != &i18n::Fmt::forLocale(i18n::AppLocale::en)) {
            test::runTask(language().pick(i18n::AppLocale::en));
        }
        // The catalog's fetch in the last language comes in before the client goes: a call
        // still under way would come back to a transport that is gone.
        if (catalog_->wanted()) {
            test::processEventsUntil(
                [&] { return catalog_->loadedLanguage() == QStringLiteral("en"); });
        }
        test::drainEvents();
        terminal::ContractCatalog::setInstance(nullptr);
        catalog_.reset();
    }

    Language& language() {
        if (!language_) {
            language_ = std::make_unique<Language>(Language::Services{
                .settings = i18n::LocaleSettings::instance(),
                .preferences = languageStore_,
                .deviceLocales = *platform::PlatformServices::instance().deviceLocales});
        }
        return *language_;
    }

    // The settings page's services: the test's, the push and e-mail sections left out.
    screens::SettingsScreen::Services settingsServices() {
        return {.appearance = &appearance_,
                .language = &language(),
                .voice = &voice_,
                .analytics = &analytics_,
                .crashReports = &crashReports_,
                .identity = identity_.get(),
                .push = nullptr,
                .emails = nullptr,
                .chat = nullptr,
                .accountDialogs = {},
                .fontLoader = nullptr,
                .openLegal = [](LegalDoc) {},
                .openRouter = nullptr,
                .admin = std::nullopt};
    }

    // The root over the main window's view, with the menus, as the program attaches it.
    void start() {
        root_ = std::make_unique<mac::MacApp>(mac::MacApp::Services{
            .registry = registry_,
            .windows = &windows_,
            .locales = nullptr,
            .makeMainApp = [this](QWidget* parent) -> QWidget* {
                app_ = std::make_unique<MainWindowApp>(
                    mainWindowServices([this](AppShell::Options& options) {
                        options.pages = [this](int branch, QWidget* parent) -> QWidget* {
                            return branch == kSettingsBranch ? new screens::SettingsScreen(
                                                                   settingsServices(), true, parent)
                                                             : nullptr;
                        };
                    }),
                    parent);
                return app_.get();
            },
            .makeSymbolApp = {}});
        menus_ = std::make_unique<mac::MacMenus>(mac::MacMenus::Services{
            .windows = &windows_,
            .navigate = [this](const QString& address) { router_->go(address); }});
        root_->onWindowShown = [this](mac::HostView& window, std::int64_t viewId) {
            menus_->install(&window, viewId);
        };
        root_->show();
        host_.show();
        test::drainEvents();
    }
    // The main window's app and the root gone (the session, the language and the stored
    // choices stay).
    void stop() {
        menus_.reset();
        root_.reset();
        app_.reset();
        test::drainEvents();
    }
    // A new start of the window over the same session, once the floor has its account, price,
    // chart and chat again (the market does not move meanwhile).
    void restart() {
        stop();
        start();
        ASSERT_TRUE(test::processEventsUntil([&] { return app_->screen() == Screen::shell; }));
        FloorHostState& floor = host();
        ASSERT_TRUE(test::processEventsUntil([&] {
            return floor.feed().account.value() != nullptr && floor.desk().contract() &&
                   floor.desk().last() > 0 && !floor.desk().historyLoading() &&
                   floor.desk().series()->length() > 0 && floor.chat().connected() &&
                   !floor.chat().items().empty();
        }));
    }

    // Started and signed in as annie on the floor.
    void startSignedIn() {
        animations_.set(false);
        start();
        ASSERT_NO_FATAL_FAILURE(signInAsAnnie(host_.size(), [] { test::drainEvents(); }));
        // The sign-in sized the app itself: the host's layout places it again.
        host_.resize(kWindowSize + QSize(0, 1));
        host_.resize(kWindowSize);
        test::drainEvents();
    }

    // The settings page of the wide layout, shown.
    screens::SettingsScreen* showSettings() {
        router_->goBranch(kSettingsBranch);
        test::processEventsUntil([&] { return settingsPage() != nullptr; });
        test::drainEvents();
        return settingsPage();
    }
    screens::SettingsScreen* settingsPage() const {
        for (auto* page : app_->findChildren<screens::SettingsScreen*>()) {
            if (page->isVisible() && page->page()) {
                return page;
            }
        }
        return nullptr;
    }

    // Picks `entry` of the language box (0 "System", then the languages in their order) as a
    // trader does: the box's own list opens, the entry is made current and taken with Return, so
    // that the box emits `activated` and then `textActivated` from one choice. Then waits until
    // the pick is applied and the window has followed.
    void pickThroughThePopup(screens::SettingsScreen& page, int entry) {
        QComboBox* box = page.languageBox();
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        list->setCurrentIndex(list->model()->index(entry, box->modelColumn()));
        QTest::keyClick(list, Qt::Key_Return);
        const std::optional<i18n::AppLocale> wanted =
            entry == 0 ? std::nullopt
                       : std::optional(i18n::allAppLocales()[static_cast<std::size_t>(entry - 1)]);
        ASSERT_TRUE(test::processEventsUntil([&] { return language().chosen() == wanted; }));
        const i18n::AppLocale shown = wanted.value_or(i18n::AppLocale::en);
        ASSERT_TRUE(test::processEventsUntil([&] {
            return i18n::LocaleSettings::instance().currentLocale() == shown &&
                   &i18n::Fmt::current() == &i18n::Fmt::forLocale(shown);
        }));
        test::drainEvents();
    }
    static int entryOf(i18n::AppLocale locale) {
        const auto& all = i18n::allAppLocales();
        return 1 + static_cast<int>(std::find(all.begin(), all.end(), locale) - all.begin());
    }

    platform::InMemoryPreferencesStore languageStore_;
    std::unique_ptr<Language> language_;
    platform::InMemoryPreferencesStore deviceStore_;
    sound::Voice voice_{{.preferences = deviceStore_,
                         .assets = *platform::PlatformServices::instance().assets,
                         .makePlayer = {},
                         .lifecycle = lifecycle_,
                         .clock = core::Clock::system()}};
    CrashReports crashReports_{{.preferences = deviceStore_,
                                .start = []() -> QCoro::Task<void> { co_return; },
                                .stop = []() -> QCoro::Task<void> { co_return; },
                                .capture = [](const QString&, const QString&) {}}};
    mac::ViewRegistry registry_;
    mac::HostView host_;
    platform::InMemoryPreferencesStore windowsStore_;
    mac::MacWindows windows_{
        {.preferences = windowsStore_, .floor = mac::FloorPresence::published()}};
    std::unique_ptr<mac::MacApp> root_;
    std::unique_ptr<mac::MacMenus> menus_;
};

}  // namespace pm::app::shell
