// The credit block of listed contracts over catalog fixtures, the repository address, and the
// confirm-and-delist action against the local floor server.

#include "app/terminal/listing_credit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../account_feed_fixture.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/listing_credit_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "floor_server/floor_fixture.h"
#include "floor_server/floor_other_trader.h"
#include "platform/url_launcher.h"

namespace listing_credit_test {
namespace {

using namespace pm;
using app::listing::ListingCredit;
using app::terminal::ContractCatalog;

// Starts from the fixture's plain contract and adds the two fields these tests turn on: the
// repository, without which the credit block stays hidden, and a source of "listing", meaning a
// trader listed it.
api::ContractWire listedContract(QString symbol) {
    api::ContractWire wire = test::contractWire(symbol);
    wire.repo = QStringLiteral("octo/tools");
    wire.source = QStringLiteral("listing");
    return wire;
}

// A catalog that a test fills itself.
class CatalogFixture : public ::testing::Test {
  protected:
    // Replaces the whole catalog, so a contract left out of the list counts as lost; tests take
    // one away by installing the others again. The epoch is raised before each use, so the first
    // install carries 1 and no two installs in a test share a number.
    void install(std::vector<api::ContractWire> contracts) {
        api::CatalogWire wire;
        wire.epoch = ++epoch;
        wire.contracts = std::move(contracts);
        catalog.replace(wire);
    }

    // The clock, random source and preferences have to stay above the catalog: members are
    // initialised in declaration order, and the catalog's initialiser already dereferences random.
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    int epoch = 0;
    // The fetch answers with an empty catalog, so the contracts a test sees are the ones it passes
    // to install().
    ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
};

using ListingCreditTest = CatalogFixture;

// Each case builds a fresh block over a one-contract catalog and checks the credit line, the badge
// line and the link separately, since the first two hide independently while the link stays for as
// long as there is a repository.
TEST_F(ListingCreditTest, TheBlockShowsWhoListedItItsBadgesAndTheLink) {
    struct Case {
        const char* name;
        QString source;
        std::optional<QString> listedBy;
        std::optional<std::int64_t> starsGained;
        std::optional<std::int64_t> graduatedAtMs;
        std::optional<QString> credit;  // none: hidden
        QString badges;                 // empty: hidden
    };
    // The source decides the wording and what is left out. A scout's listing reads "Listed by the
    // scout" even when listedBy is "floorbot", and a trader's listing shows no star badge even
    // with 52 gained. Stars are singular at 1, grouped at 1234 as "1,234", and joined to
    // "Graduated" by three spaces. With neither a scout nor a lister, the credit line is hidden.
    const std::vector<Case> cases{
        {"scout with a lister", "scout", "floorbot", std::nullopt, std::nullopt,
         "Listed by the scout", ""},
        {"trader with a star gain", "listing", "ann", 52, std::nullopt, "Listed by @ann", ""},
        {"one star", "scout", std::nullopt, 1, std::nullopt, "Listed by the scout",
         "1 new star in 7 days"},
        {"grouped stars", "scout", std::nullopt, 1234, std::nullopt, "Listed by the scout",
         "1,234 new stars in 7 days"},
        {"stars and graduated", "scout", std::nullopt, 3, 1000, "Listed by the scout",
         "3 new stars in 7 days   Graduated"},
        {"graduated alone", "listing", "ann", std::nullopt, 1000, "Listed by @ann", "Graduated"},
        {"link alone", "listing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    QWidget window;
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api::ContractWire wire = listedContract(QStringLiteral("OCT"));
        wire.source = c.source;
        wire.listedBy = c.listedBy;
        wire.starsGained7d = c.starsGained;
        wire.graduatedAtMs = c.graduatedAtMs;
        install({wire});
        // The block is a stack object with a stack parent, so it must be declared after the
        // window: it is then destroyed first and leaves the parent's child list before the window
        // deletes its children.
        ListingCredit credit(QStringLiteral("OCT"), {.catalog = &catalog}, &window);
        EXPECT_FALSE(credit.isHidden());
        EXPECT_EQ(credit.creditLine()->isHidden(), !c.credit.has_value());
        if (c.credit) {
            EXPECT_EQ(credit.creditLine()->text(), *c.credit);
        }
        // A lister's name comes from catalog data, and a QLabel left on automatic format would
        // render markup found in it.
        EXPECT_EQ(credit.creditLine()->textFormat(), Qt::PlainText);
        EXPECT_EQ(credit.badgeLine()->isHidden(), c.badges.isEmpty());
        EXPECT_EQ(credit.badgeText(), c.badges);
        EXPECT_FALSE(credit.repoLink()->isHidden());
        EXPECT_EQ(credit.repoLink()->text(), "octo/tools");
        EXPECT_EQ(credit.repoLink()->toolTip(), "Open on GitHub");
        EXPECT_GE(credit.repoLink()->sizeHint().height(), 44);
    }
}

// One block lives through a series of catalog changes, so what is tested is that it follows them
// without being built again. The same catalog states then drive canDelist().
TEST_F(ListingCreditTest, TheBlockFollowsTheCatalogAndTheLinkOpensTheRepository) {
    api::ContractWire house = test::contractWire(QStringLiteral("CLD"));
    install({house});
    platform::FakeUrlLauncher launcher;
    QWidget window;
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    ListingCredit credit(QStringLiteral("OCT"), {.catalog = &catalog, .launcher = &launcher},
                         &window);
    EXPECT_TRUE(credit.isHidden()) << "unknown to the catalog";
    credit.setSymbol(QStringLiteral("CLD"));
    EXPECT_TRUE(credit.isHidden()) << "no repository";
    // The symbol is set while the catalog still lacks it, so that the install below is the only
    // thing that can bring the block into view.
    credit.setSymbol(QStringLiteral("OCT"));
    install({house, listedContract(QStringLiteral("OCT"))});
    EXPECT_FALSE(credit.isHidden()) << "the catalog gained it";
    window.resize(400, 200);
    window.show();
    credit.repoLink()->click();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.front().toString(), "https://github.com/octo/tools");
    install({house});
    EXPECT_TRUE(credit.isHidden()) << "the catalog lost it";

    EXPECT_FALSE(app::listing::canDelist("CLD", catalog, true)) << "no repository";
    EXPECT_FALSE(app::listing::canDelist("OCT", catalog, true)) << "not in the catalog";
    install({house, listedContract(QStringLiteral("OCT"))});
    EXPECT_TRUE(app::listing::canDelist("OCT", catalog, true));
    EXPECT_FALSE(app::listing::canDelist("OCT", catalog, false)) << "not a listing admin";
    // This overload gets no admin flag. CLD has no repository, so the answer is no whoever is
    // asking.
    EXPECT_FALSE(app::listing::canDelist("CLD", &catalog)) << "decided without a trader";
}

// Whatever the repository text holds, it must end up in the path and never become a host, a query
// or a fragment.
TEST(RepoUrlTest, TheTextStaysInThePathOfGitHub) {
    struct Case {
        QString repo;
        QString path;  // as the address holds it, encoded
    };
    // The characters that would end the path are escaped: "?" becomes %3F, "#" becomes %23 and a
    // backslash %5C, while "@" and "=" may stand in a path as they are. A text starting with "//"
    // follows the path's own slash, which gives three slashes and leaves the host alone.
    const std::vector<Case> cases{
        {"octo/tools", "/octo/tools"},           {"octo/tools?tab=1", "/octo/tools%3Ftab=1"},
        {"octo/tools#top", "/octo/tools%23top"}, {"evil.com@octo/x", "/evil.com@octo/x"},
        {"//evil.com/x", "///evil.com/x"},       {"octo\\tools", "/octo%5Ctools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo.toStdString());
        const QUrl url = app::listing::repoUrl(c.repo);
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.host(), "github.com");
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
        EXPECT_EQ(url.path(QUrl::FullyEncoded), c.path);
        // Decoding gives back the exact text after one slash, so escaping loses nothing.
        EXPECT_EQ(url.path(QUrl::FullyDecoded), "/" + c.repo);
        // The address read back from its text names the same host and path.
        const QUrl again(url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(again.host(), "github.com");
        EXPECT_FALSE(again.hasQuery());
        EXPECT_FALSE(again.hasFragment());
    }
}

// The delist dialog and its toast against the floor, where "bob" administers listings.
class ConfirmDelistTest : public test::FloorTest {
  protected:
    // Static because the constructor calls it to build the argument of its base class, before any
    // part of this object exists.
    static floor::FloorOptions options() {
        floor::FloorOptions options = test::floorOptions();
        options.listingAdmins = {QStringLiteral("github:bob")};
        return options;
    }
    // The fixture's own client is signed in here but is not among the listing admins, which lets
    // the tests use it for the refusal. The caller is a separate child of the window, so a test
    // can delete it while the window stays to be searched for toasts.
    ConfirmDelistTest() : FloorTest(options()) {
        signIn();
        window.resize(900, 600);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        caller = new QWidget(&window);
        window.show();
    }

    // Starts the action and gives its dialog.
    QDialog* start(api::Client& who, const QString& symbol) {
        // The action is a coroutine that waits for the dialog's answer, so it is detached rather
        // than awaited; the event loop below brings the dialog up. It gets a pointer into the
        // client, which therefore has to outlive the action.
        core::detach(app::listing::confirmDelist(caller, symbol, {.listings = &who.listings}),
                     QStringLiteral("test: "));
        QDialog* dialog = nullptr;
        test::processEventsUntil([&] {
            dialog = window.findChild<QDialog*>(QStringLiteral("delist-dialog"));
            // Being found is not enough: the tests click on the dialog, so the wait lasts until it
            // is visible. If none turns up the result is null, which callers assert against first.
            return dialog != nullptr && dialog->isVisible();
        });
        return dialog;
    }
    QStringList toasts() const {
        QStringList texts;
        for (const auto* toast : window.findChildren<app::terminal::Toast*>()) {
            texts << toast->text();
        }
        return texts;
    }
    // Asks the server itself, so a passing check does not depend on what a client believes.
    bool listed(const QString& symbol) const { return server.state().catalog.isListed(symbol); }

    QWidget window;
    QWidget* caller = nullptr;
};

// Declining comes first, by button and by reject(), because confirming takes VSC off the server
// for the rest of the test.
TEST_F(ConfirmDelistTest, CancelSendsNothingAndConfirmDelistsWithAToast) {
    test::OtherTrader bob(server, "bob");
    QDialog* dialog = start(bob.client, QStringLiteral("VSC"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("delist-title")->text(), "Delist VSC?");
    EXPECT_EQ(dialog->findChild<QLabel*>("delist-body")->text(),
              app::i18n::t().listing.delistBody());
    QTest::mouseClick(dialog->findChild<QPushButton*>("delist-cancel"), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(listed("VSC")) << "nothing sent";
    EXPECT_TRUE(toasts().isEmpty());

    dialog = start(bob.client, QStringLiteral("VSC"));
    ASSERT_NE(dialog, nullptr);
    dialog->reject();  // any other way out is no
    test::drainEvents();
    EXPECT_TRUE(listed("VSC"));

    dialog = start(bob.client, QStringLiteral("VSC"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("delist-confirm"), Qt::LeftButton);
    // The toast follows the server's answer, so waiting for it also ensures the delisting is done
    // before the server is asked.
    ASSERT_TRUE(test::processEventsUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{"VSC is delisted"});
    EXPECT_FALSE(listed("VSC"));
}

// The first half uses the client that is no admin, the second uses bob, so in the second only the
// missing caller can stop the delisting.
TEST_F(ConfirmDelistTest, ARefusalIsAnErrorToastAndAClosedCallerGetsNone) {
    QDialog* dialog = start(client, QStringLiteral("VSC"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("delist-confirm"), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{app::i18n::t().errors.listing.notAdmin()});
    EXPECT_TRUE(listed("VSC"));

    test::OtherTrader bob(server, "bob");
    dialog = start(bob.client, QStringLiteral("RCT"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("delist-confirm"), Qt::LeftButton);
    delete caller;  // gone before the answer was taken up
    caller = nullptr;
    // The condition is never true, so events run for the full 300 ms. A call that should not
    // happen needs that time to show up before its absence means anything.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(listed("RCT")) << "no call for a caller that is gone";
    EXPECT_EQ(toasts().size(), 1) << "only the earlier one";
}

}  // namespace
}  // namespace listing_credit_test
