// The phone's bot page of a running bot on the local floor, with its positions and a skipped
// pick, at a phone's widths in a left-to-right and a right-to-left language and at two text
// sizes: everything on it lies inside the list's width, and every text is whole there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "../cross/bot_floor_fixture.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/appearance.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_panel.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/window_context.h"
#include "platform/preferences_store.h"
#include "support/widget_probes.h"

namespace pm::test {
namespace bot_phone_fit_test {

// Each test starts with a bot that has already traded: SetUp saves and starts a strategy, moves
// the clock on and only then builds the page in a phone-sized window. The text size comes from
// appearance, which the window's context points to.
class PhoneBotFit : public BotOnTheFloor {
  protected:
    // COF and SPX rise and are bought with a stop under them; DAX closes under the line the
    // strategy skips below.
    PhoneBotFit()
        : BotOnTheFloor({{"COF", {185, 190}}, {"SPX", {16700, 16711}}, {"DAX", {100, 99}}}) {}
    // The window goes first, while the controller and the floor services its page works with are
    // still there. The services and the locale are shared by the whole process, so both are put
    // back for the tests that follow.
    ~PhoneBotFit() override {
        window.reset();
        app::terminal::FloorServices::current().set(nullptr);
        runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::en));
        drainEvents();
    }

    void SetUp() override {
        BotOnTheFloor::SetUp();
        // The services hold a plain pointer to the fixture's feed, which is why the destructor
        // takes them out again. They are set before the page is built.
        app::terminal::FloorServices services;
        services.feed = feed.get();
        app::terminal::FloorServices::current().set(
            std::make_shared<const app::terminal::FloorServices>(std::move(services)));
        // DAX closes at 99, under 101, and is skipped. COF scores 190 - 185 = 5 and SPX 16711 -
        // 16700 = 11, and the top 3 have room for both.
        controller->edit(QStringLiteral(
            "strategy \"Hourly momentum\"\nuniverse COF, SPX, DAX\ncap 60000\n"
            "skip if close < 101\nscore close - close[1]\npick top 3\nrebalance hourly\n"
            "stop 3\n"));
        runTask(controller->save(QStringLiteral("first")));
        runTask(controller->start());
        // One second past kTenMs, so the hourly rebalance has had its turn and the page opens on
        // real holdings.
        advanceTo(kTenMs + 1000);
        look();
        window->resize(390, 844);
        // Installed before the page is created, so that the page joins a window that already has
        // its context and appearance.
        app::terminal::WindowContext::install(window.get(), {.appearance = &appearance});
        new QVBoxLayout(window.get());
        page = new app::strategy::BotPhonePage(*controller, {});
        // Adding the page to the layout makes the window its parent, so resetting the window
        // deletes the page too.
        window->layout()->addWidget(page);
        window->show();
        settle();
    }

    // Declared ahead of appearance, whose initialiser refers to it: members are built in this
    // order and destroyed in reverse.
    platform::InMemoryPreferencesStore store;
    app::shell::Appearance appearance{{.preferences = store}};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    app::strategy::BotPhonePage* page = nullptr;
};

// What of the list's content lies past the viewport's edges, or is shown narrower than its
// text needs: one line per fault, naming the widget.
QStringList faultsOf(QScrollArea& list) {
    QStringList faults;
    QWidget* viewport = list.viewport();
    const int edge = viewport->width();
    if (list.widget()->width() > edge)
        faults << QStringLiteral("content %1 px wide in a %2 px list")
                      .arg(list.widget()->width())
                      .arg(edge);
    // A widget without an object name is reported under its nearest named ancestor, with its own
    // class in brackets, so a fault can still be traced to a place on the page.
    const auto name = [](const QWidget* w) {
        QString path;
        for (const QWidget* at = w; at && path.size() < 120; at = at->parentWidget())
            if (!at->objectName().isEmpty()) {
                path = at->objectName() + (path.isEmpty() ? QString() : u'/' + path);
                break;
            }
        return path + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) +
               u')';
    };
    for (QWidget* shown : list.widget()->findChildren<QWidget*>()) {
        // Hidden widgets and those of zero width count as not shown and are left out.
        if (!shown->isVisibleTo(viewport) || shown->width() == 0)
            continue;
        auto* label = qobject_cast<QLabel*>(shown);
        auto* button = qobject_cast<QAbstractButton*>(shown);
        if (!label && !button)
            continue;
        if ((label && label->text().isEmpty()) || (button && button->text().isEmpty()))
            continue;
        // Measured in the viewport's coordinates. QRect::right() is the last column inside, so in
        // a 390 px viewport a full-width label ends at 389 and passes, while 390 is already a
        // fault.
        const QRect at(shown->mapTo(viewport, QPoint(0, 0)), shown->size());
        const QString text = label ? label->text() : button->text();
        if (at.left() < 0 || at.right() >= edge)
            faults << QStringLiteral("%1 \"%2\" at %3..%4 of %5")
                          .arg(name(shown), text)
                          .arg(at.left())
                          .arg(at.right())
                          .arg(edge);
        // A wrapping label gives way in height, so it is cut when the text at its present width
        // needs more height than it has. Other labels, and buttons, keep their text on its own
        // lines and are measured by the width they ask for.
        const bool wraps = label && label->wordWrap();
        if (wraps) {
            if (label->heightForWidth(label->width()) > label->height())
                faults << QStringLiteral("%1 \"%2\" needs %3 px of height, has %4")
                              .arg(name(shown), text)
                              .arg(label->heightForWidth(label->width()))
                              .arg(label->height());
        } else if (shown->sizeHint().width() > shown->width()) {
            faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                          .arg(name(shown), text)
                          .arg(shown->sizeHint().width())
                          .arg(shown->width());
        }
    }
    return faults;
}

// Three languages, two text sizes and three widths make 18 layouts of the same page. The
// assertions ahead of the loops make sure the rows and the day line are really there, since an
// almost empty page would show no faults.
TEST_F(PhoneBotFit, NothingReachesPastTheListAndEveryTextIsWhole) {
    auto* list = page->findChild<QScrollArea*>(QStringLiteral("bot-phone-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(page->shown(), page->workingView());
    ASSERT_GE(page->holdingRows().size(), 3u) << "COF and SPX held, DAX skipped";
    ASSERT_TRUE(page->findChild<app::strategy::BotDayPnl*>()->open()->isVisibleTo(page))
        << "the day line with its open figure";
    struct Language {
        app::i18n::AppLocale locale;
        bool rightToLeft;
    };
    for (const Language language :
         {Language{app::i18n::AppLocale::en, false}, Language{app::i18n::AppLocale::de, false},
          Language{app::i18n::AppLocale::ar, true}}) {
        runTask(app::i18n::LocaleSettings::instance().setLocale(language.locale));
        // The language and the direction are set separately; changing the locale alone is not
        // relied on to mirror the window.
        app::terminal::WindowContext::followDirection(*window, language.rightToLeft);
        for (const app::shell::TextSize size :
             {app::shell::TextSize::standard, app::shell::TextSize::larger}) {
            runTask(appearance.setTextSize(size));
            for (const int width : {360, 390, 420}) {
                window->resize(width, 844);
                // A wrapped label's height depends on the width it is given, so the geometry can
                // move once more after the first pass; the second lets it come to rest.
                settle();
                settle();
                const QStringList faults = faultsOf(*list);
                // An expectation rather than an assertion, so one bad layout does not hide the
                // faults of the others.
                EXPECT_TRUE(faults.isEmpty())
                    << app::i18n::languageCode(language.locale).toStdString() << ", "
                    << app::shell::textSizeName(size).toStdString() << ", " << width << " px:\n  "
                    << faults.join(QStringLiteral("\n  ")).toStdString();
                // A maximum of 0 means the list has nothing to scroll sideways, a check that also
                // covers content that is neither a label nor a button.
                EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            }
        }
    }
    // Only the direction is put back here; the destructor restores the locale.
    app::terminal::WindowContext::followDirection(*window, false);
}

}  // namespace bot_phone_fit_test
}  // namespace pm::test
