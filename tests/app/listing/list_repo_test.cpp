// The list-a-repository sheet: its pure rules, the sheet against the local floor server, and
// replies held by a loopback server for the order of checks and the retried list call.

#include "app/listing/list_repo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTest>

#include "../terminal/account_feed_fixture.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/listing/ui/list_repo_sheet.h"
#include "app/phone/phone_sheet.h"
#include "app/terminal/icon_images.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "floor_server/floor_fixture.h"
#include "support/http_test_server.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace list_repo_test {
namespace {

using namespace pm;
using app::listing::ListRepoSheet;
using app::listing::ListRepoState;
using namespace std::chrono_literals;

constexpr std::int64_t kMarch1 = 1'709'251'200'000;  // 2024-03-01 00:00 UTC

TEST(ListRepoRules, TickerFormatAndPattern) {
    const std::vector<std::pair<QString, QString>> formats{
        {"ab-c1de9f", "ABCDE"}, {"zig", "ZIG"}, {"  a b ", "AB"}, {"élan", "LAN"}, {"", ""},
        {"ABCDEFG", "ABCDE"},   {"12", ""}};
    for (const auto& [typed, shown] : formats) {
        EXPECT_EQ(app::listing::tickerFormat(typed), shown) << typed.toStdString();
    }
    const std::vector<std::pair<QString, bool>> patterns{
        {"A", false},  {"AB", true},  {"ABCDE", true}, {"ABCDEF", false},
        {"Ab", false}, {"A1", false}, {"", false}};
    for (const auto& [ticker, valid] : patterns) {
        EXPECT_EQ(app::listing::tickerMatches(ticker), valid) << ticker.toStdString();
    }
}

TEST(ListRepoRules, EachFailedRuleHasItsReason) {
    api::ListingCheckWire check;
    check.createdAtMs = kMarch1;
    check.stars = 1234;
    check.lastActivityMs = kMarch1;
    for (const char* code :
         {"stars", "active", "notArchived", "notFork", "age", "notListed", "mystery"}) {
        check.rules.push_back({.code = QString::fromLatin1(code), .passed = false});
    }
    check.rules.push_back({.code = QStringLiteral("age"), .passed = true});
    const auto rows = app::listing::listingRuleRows(check);
    ASSERT_EQ(rows.size(), 8u);
    const auto& texts = app::i18n::t();
    const QString march1 = app::listing::listingDate(kMarch1);
    const QString march31 = app::listing::listingDate(kMarch1 + 30 * 86'400'000LL);
    EXPECT_EQ(rows[0].label, texts.listing.rule.stars());
    EXPECT_EQ(rows[0].reason, "Stars: 1,234.");
    EXPECT_EQ(rows[1].reason, texts.listing.why.active({.date = march1}));
    EXPECT_EQ(rows[2].reason, texts.listing.why.notArchived());
    EXPECT_EQ(rows[3].reason, texts.listing.why.notFork());
    EXPECT_EQ(rows[4].reason, texts.listing.why.age({.date = march1, .from = march31}));
    EXPECT_TRUE(rows[4].reason->contains("Mar 31")) << rows[4].reason->toStdString();
    EXPECT_EQ(rows[5].reason, texts.listing.why.notListed());
    EXPECT_EQ(rows[6].label, texts.errors.generic({.code = "mystery"}));
    EXPECT_FALSE(rows[6].reason.has_value()) << "an unknown rule has no reason";
    EXPECT_FALSE(rows[7].reason.has_value()) << "a passed rule has none";

    // Without the figures they quote, the reasons go.
    api::ListingCheckWire bare;
    for (const char* code : {"stars", "active", "age"}) {
        bare.rules.push_back({.code = QString::fromLatin1(code), .passed = false});
    }
    for (const auto& row : app::listing::listingRuleRows(bare)) {
        EXPECT_FALSE(row.reason.has_value()) << row.code.toStdString();
    }
}

TEST(ListRepoRules, TheIpoPriceTakesTheTicksDecimals) {
    EXPECT_EQ(app::listing::ipoPriceText(12.5, 0.05), "12.50 ZLD");
    EXPECT_EQ(app::listing::ipoPriceText(12.5, 0.001), "12.500 ZLD");
    EXPECT_EQ(app::listing::ipoPriceText(12.5, std::nullopt), "12.50 ZLD");
}

// A window of its own for a sheet, with an image loader that never reaches the network.
class SheetWindow {
  public:
    SheetWindow() {
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 9));
        window.resize(900, 800);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        window.show();
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return window.findChild<T*>(name);
    }

    QNetworkAccessManager network;
    app::terminal::IconImages images{{.network = &network}};
    QWidget window;
};

class ListRepoOnTheFloor : public test::FloorTest {
  protected:
    ListRepoOnTheFloor() {
        signIn();
        test::runTask(catalog.load());
    }
    ListRepoSheet& open() {
        sheet = new ListRepoSheet(
            {.listings = client.listings, .catalog = &catalog, .images = &view.images},
            &view.window);
        sheet->resize(560, 720);
        sheet->show();
        QObject::connect(sheet, &ListRepoSheet::closed,
                         [this](std::optional<QString> symbol) { closedWith = symbol; });
        return *sheet;
    }
    void check(const QString& repo) {
        auto* field = view.find<QLineEdit>("list-repo-field");
        field->clear();
        QTest::keyClicks(field, repo);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return !sheet->state().state().checking; }));
    }
    QString text(const QString& name) const { return view.find<QLabel>(name)->text(); }
    bool shown(const QString& name) const {
        auto* widget = view.find(name);
        return widget != nullptr && widget->isVisible();
    }

    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    app::terminal::ContractCatalog catalog{
        {.fetch = app::terminal::ContractCatalog::fetchFrom(client),
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    SheetWindow view;
    ListRepoSheet* sheet = nullptr;
    std::optional<std::optional<QString>> closedWith;
};

TEST_F(ListRepoOnTheFloor, ACheckedRepoListsUnderTheChosenCategoryOncePerDay) {
    open();
    EXPECT_FALSE(view.find<QPushButton>("list-repo-submit")->isVisible());
    check("  ziglang/zig ");
    const api::ListingCheckWire verdict = test::runTask(client.listings.check("ziglang/zig"));
    ASSERT_TRUE(shown("list-repo-card"));
    EXPECT_EQ(text("list-repo-name"), "ziglang/zig");
    EXPECT_TRUE(text("list-repo-facts").contains("38,000"));
    EXPECT_EQ(sheet->state().state().checkedRepo, "ziglang/zig") << "trimmed";
    int passed = 0;
    for (const char* code : {"stars", "active", "notArchived", "notFork", "age", "notListed"}) {
        auto* row = view.find(QStringLiteral("list-repo-rule-") + code);
        ASSERT_NE(row, nullptr) << code;
        passed += row->findChild<QLabel*>("rule-passed") != nullptr ? 1 : 0;
    }
    EXPECT_EQ(passed, 6);
    auto* ticker = view.find<QLineEdit>("list-repo-ticker");
    EXPECT_EQ(ticker->text(), verdict.suggestedTicker.value_or(""));
    EXPECT_TRUE(ticker->isEnabled());
    ASSERT_TRUE(shown("list-repo-ipo"));
    EXPECT_EQ(text("list-repo-ipo-price"),
              app::i18n::Fmt::current().zld(*verdict.ipoPrice, {.decimals = 2}));
    auto* submit = view.find<QPushButton>("list-repo-submit");
    EXPECT_FALSE(submit->isEnabled()) << "no category yet";
    auto* languages = view.find<QPushButton>("list-repo-category-languages");
    EXPECT_EQ(languages->text(), "Languages") << "the catalog's name";
    QTest::mouseClick(languages, Qt::LeftButton);
    QTest::mouseClick(languages, Qt::LeftButton);
    EXPECT_EQ(sheet->state().state().category, "languages") << "a chosen chip stays chosen";
    EXPECT_TRUE(languages->isChecked());
    ASSERT_TRUE(submit->isEnabled());
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return closedWith.has_value(); }));
    EXPECT_EQ(*closedWith, verdict.suggestedTicker) << "the returned contract's symbol";
    EXPECT_TRUE(server.state().catalog.isListed(*verdict.suggestedTicker));

    // A second listing the same UTC day.
    delete sheet;
    closedWith.reset();
    open();
    check("neovim/neovim");
    ASSERT_TRUE(shown("list-repo-daily-limit"));
    EXPECT_EQ(text("list-repo-daily-limit"), app::i18n::t().listing.dailyLimit());
    EXPECT_FALSE(view.find<QPushButton>("list-repo-submit")->isEnabled());
    EXPECT_FALSE(view.find<QLineEdit>("list-repo-ticker")->isEnabled());
    EXPECT_FALSE(view.find<QPushButton>("list-repo-category-ai")->isEnabled());
}

TEST_F(ListRepoOnTheFloor, NotFoundAndRefusalsKeepWhatTheTraderTyped) {
    open();
    check("ziglang/zig");
    auto* ticker = view.find<QLineEdit>("list-repo-ticker");
    // Typed text passes through the formatter; a bad ticker shows its error.
    ticker->clear();
    QTest::keyClicks(ticker, "a");
    EXPECT_EQ(ticker->text(), "A");
    ASSERT_TRUE(shown("list-repo-ticker-error"));
    EXPECT_EQ(text("list-repo-ticker-error"), app::i18n::t().errors.listing.tickerInvalid());
    ticker->clear();
    QTest::keyClicks(ticker, "ab-c1de9f");
    EXPECT_EQ(ticker->text(), "ABCDE");
    EXPECT_EQ(ticker->cursorPosition(), 5);
    EXPECT_FALSE(shown("list-repo-ticker-error"));

    // A taken ticker: result, ticker and category stay.
    ticker->clear();
    QTest::keyClicks(ticker, "cld");
    QTest::mouseClick(view.find<QPushButton>("list-repo-category-devTools"), Qt::LeftButton);
    QTest::mouseClick(view.find<QPushButton>("list-repo-submit"), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet->state().state().listing; }));
    EXPECT_EQ(text("list-repo-error"), app::i18n::t().errors.listing.tickerTaken());
    EXPECT_TRUE(shown("list-repo-card"));
    EXPECT_EQ(ticker->text(), "CLD");
    EXPECT_EQ(sheet->state().state().category, "devTools");
    EXPECT_FALSE(closedWith.has_value());

    // Not found: the error, no card, and the ticker as it was.
    check("octo/tools");
    EXPECT_EQ(text("list-repo-error"), app::i18n::t().errors.listing.notFound());
    EXPECT_FALSE(shown("list-repo-card"));
    EXPECT_EQ(sheet->state().state().tickerText, "CLD");
    EXPECT_EQ(sheet->state().state().category, "devTools");

    // Only spaces: nothing is sent.
    auto* field = view.find<QLineEdit>("list-repo-field");
    field->setText(QStringLiteral("   "));
    const int generation = sheet->state().state().generation;
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(view.find<QPushButton>("list-repo-check"), Qt::LeftButton);
    EXPECT_EQ(sheet->state().state().generation, generation) << "no check started";
    EXPECT_FALSE(sheet->state().state().checking);
}

QCoro::Task<void> keepSymbol(QWidget* context, api::EndpointListings& listings,
                             app::terminal::IconImages& images,
                             std::optional<std::optional<QString>>* out) {
    *out = co_await app::listing::showListRepoSheet(context,
                                                    {.listings = &listings, .images = &images});
}

TEST_F(ListRepoOnTheFloor, TheDialogOrTheCompactSheetCompletesWithTheSymbolOrNone) {
    std::optional<std::optional<QString>> result;
    core::detach(keepSymbol(&view.window, client.listings, view.images, &result), "test: ");
    QCoreApplication::processEvents();
    auto* dialog = view.find<QDialog>("list-repo-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->maximumWidth(), 560);
    EXPECT_LE(dialog->maximumHeight(), 720);
    ASSERT_TRUE(shown("list-repo-barrier"));
    EXPECT_EQ(dialog->findChild<ListRepoSheet*>()->compact(), false);
    QTest::mouseClick(dialog->findChild<QPushButton*>("list-repo-close"), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    test::drainEvents();
    EXPECT_FALSE(shown("list-repo-barrier"));

    view.window.resize(400, 800);
    QCoreApplication::processEvents();
    result.reset();
    core::detach(keepSymbol(&view.window, client.listings, view.images, &result), "test: ");
    QCoreApplication::processEvents();
    auto* compact = view.find<ListRepoSheet>("list-repo-sheet");
    ASSERT_NE(compact, nullptr);
    EXPECT_TRUE(compact->compact());
    EXPECT_EQ(compact->findChild<QPushButton*>("list-repo-check")->height(), 48);

    // A phone sheet with its drag handle at 90 % of the window; an on-screen keyboard keeps
    // its height free below the content, and the sheet's top stays where it was.
    test::settle();
    auto* frame = view.find<app::phone::PhoneSheet>("list-repo-phone-sheet");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->content(), compact);
    EXPECT_EQ(frame->height(), 720);
    EXPECT_EQ(frame->geometry().bottom(), view.window.height() - 1);
    const int top = frame->geometry().top();
    EXPECT_GE(compact->mapTo(frame, QPoint(0, 0)).y(), app::phone::PhoneSheet::kHandleHeight);
    const int keyboard = 300;
    frame->setKeyboardInset(keyboard);
    test::settle();
    EXPECT_EQ(frame->geometry().top(), top);
    EXPECT_EQ(compact->height(), 720 - app::phone::PhoneSheet::kHandleHeight - keyboard)
        << "90 % of the height less the keyboard";
    EXPECT_LE(compact->mapTo(&view.window, QPoint(0, compact->height())).y(),
              view.window.height() - keyboard);
    auto* field = compact->findChild<QLineEdit*>("list-repo-field");
    EXPECT_TRUE(field->visibleRegion().boundingRect().height() > 0) << "the field stays in view";
    frame->setKeyboardInset(0);
    test::settle();
    EXPECT_EQ(compact->height(), 720 - app::phone::PhoneSheet::kHandleHeight);
    sheet = compact;
    check("ziglang/zig");
    QTest::mouseClick(compact->findChild<QPushButton*>("list-repo-category-languages"),
                      Qt::LeftButton);
    QTest::mouseClick(compact->findChild<QPushButton*>("list-repo-submit"), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(server.state().catalog.isListed(**result));
}

// Checks and list calls answered by a loopback server that holds its replies.
class ListRepoReplies : public ::testing::Test {
  protected:
    ListRepoReplies() { remote.signIn(test::kTraderA); }

    static api::ListingCheckWire verdict(const QString& repo) {
        api::ListingCheckWire wire;
        wire.repo = repo;
        wire.rules = {{.code = QStringLiteral("stars"), .passed = true}};
        wire.suggestedTicker = repo.left(3).toUpper();
        wire.canListToday = true;
        return wire;
    }
    static test::HttpReply answer(const QString& repo, std::chrono::milliseconds delay) {
        test::HttpReply reply = test::HttpReply::ok(verdict(repo).writeToBuffer());
        reply.delay = delay;
        return reply;
    }
    ListRepoState& state() { return sheet->state(); }
    bool checked() const { return !sheet->state().state().checking; }

    test::SignedInClient remote;
    SheetWindow view;
    ListRepoSheet* sheet = new ListRepoSheet(
        {.listings = remote.client.listings, .images = &view.images}, &view.window);
};

TEST_F(ListRepoReplies, OnlyTheNewestCheckCountsAndAnEditDropsTheReply) {
    struct Case {
        const char* name;
        std::chrono::milliseconds first, second;
    };
    for (const Case& c : {Case{"the first arrives last", 300ms, 0ms},
                          Case{"the first arrives first", 0ms, 300ms}}) {
        SCOPED_TRACE(c.name);
        remote.server.routeSequence("/rpc/listings/check",
                                    {answer("first/one", c.first), answer("second/two", c.second)});
        const int before = static_cast<int>(remote.server.requests().size());
        state().repoEdited(QStringLiteral("first/one"));
        core::detach(state().check(), "test: ");
        ASSERT_TRUE(remote.server.waitForRequests(before + 1));
        state().repoEdited(QStringLiteral("second/two"));
        // The edit cleared the first check; the second starts.
        core::detach(state().check(), "test: ");
        ASSERT_TRUE(test::processEventsUntil([&] { return checked(); }));
        test::SignedInClient::idle(500ms);  // the other reply has arrived by now
        ASSERT_TRUE(state().state().result.has_value());
        EXPECT_EQ(state().state().result->repo, "second/two");
        EXPECT_EQ(state().state().tickerText, "SEC");
    }

    // Two checks of the same text in flight: the second supersedes the first.
    remote.server.routeSequence("/rpc/listings/check",
                                {answer("same/one", 300ms), answer("same/two", 0ms)});
    state().repoEdited(QStringLiteral("same/repo"));
    core::detach(state().check(), "test: ");
    core::detach(state().check(), "test: ");
    test::SignedInClient::idle(600ms);
    ASSERT_TRUE(state().state().result.has_value());
    EXPECT_EQ(state().state().result->repo, "same/two");

    // An edit while a check runs: no result and no error once its reply is in.
    remote.server.route("/rpc/listings/check", answer("late/reply", 200ms));
    state().repoEdited(QStringLiteral("late/reply"));
    core::detach(state().check(), "test: ");
    EXPECT_TRUE(state().state().checking);
    const int generation = state().state().generation;
    state().repoEdited(QStringLiteral("  late/reply  "));
    EXPECT_EQ(state().state().generation, generation) << "the same trimmed text changes nothing";
    state().repoEdited(QStringLiteral("late/replyx"));
    EXPECT_FALSE(state().state().checking);
    test::SignedInClient::idle(500ms);
    EXPECT_FALSE(state().state().result.has_value());
    EXPECT_FALSE(state().state().error.has_value());
}

TEST_F(ListRepoReplies, TheSheetSpinsWhileItChecksAndWhileItLists) {
    sheet->resize(560, 720);
    sheet->show();
    test::HttpReply checkReply = answer("octo/tools", 300ms);
    remote.server.route("/rpc/listings/check", checkReply);
    auto* row = sheet->findChild<QWidget*>("list-repo-checking-row");
    auto* spinner =
        sheet->findChild<app::terminal::ui::ProgressSpinner*>("list-repo-checking-spinner");
    ASSERT_TRUE(row && spinner);
    EXPECT_FALSE(row->isVisible());
    auto* field = sheet->findChild<QLineEdit*>("list-repo-field");
    QTest::keyClicks(field, "octo/tools");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(state().state().checking);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(spinner->turning());
    EXPECT_EQ(sheet->findChild<QLabel*>("list-repo-checking")->text(), "Checking the repo…");
    const app::terminal::TerminalTheme theme = app::terminal::WindowContext::themeOf(sheet);
    EXPECT_EQ(spinner->shownColor(), app::terminal::argb(theme.textMuted()));
    test::settle();
    const QImage first = test::rendered(*spinner);
    QTest::qWait(120);
    EXPECT_NE(test::rendered(*spinner), first) << "it turns";
    ASSERT_TRUE(test::processEventsUntil([&] { return checked(); }));
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(spinner->turning());

    QTest::mouseClick(sheet->findChild<QPushButton*>("list-repo-category-devTools"),
                      Qt::LeftButton);
    auto* submit = sheet->findChild<app::terminal::ui::BusyButton*>("list-repo-submit");
    ASSERT_TRUE(submit);
    ASSERT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), "List");
    EXPECT_FALSE(submit->isBusy());
    test::settle();
    const QImage idle = test::rendered(*submit);
    test::HttpReply listed = test::HttpReply::ok(test::contractWire("OCT").writeToBuffer());
    listed.delay = 300ms;
    remote.server.route("/rpc/listings/list", listed);
    std::optional<std::optional<QString>> closedWith;
    QObject::connect(sheet, &ListRepoSheet::closed,
                     [&](std::optional<QString> symbol) { closedWith = symbol; });
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(state().state().listing);
    EXPECT_EQ(submit->text(), "Listing…");
    EXPECT_TRUE(submit->isBusy()) << "a spinner beside the label";
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_NE(test::rendered(*submit), idle);
    ASSERT_TRUE(test::processEventsUntil([&] { return closedWith.has_value(); }));
    EXPECT_EQ(*closedWith, std::optional<QString>("OCT"));
}

TEST_F(ListRepoReplies, AListWithoutAnAnswerIsSentAgainWithItsKey) {
    remote.server.route("/rpc/listings/check", answer("octo/tools", 0ms));
    state().repoEdited(QStringLiteral("octo/tools"));
    core::detach(state().check(), "test: ");
    ASSERT_TRUE(test::processEventsUntil([&] { return checked(); }));
    state().tickerEdited(QStringLiteral("OCTO"));
    state().choose(QStringLiteral("devTools"));
    ASSERT_TRUE(state().canList());

    bool answering = false;
    remote.server.route("/rpc/listings/list", [&](const test::HttpRequest&) {
        if (!answering) {
            return test::HttpReply::closed();  // the outcome stays unknown
        }
        api::ContractWire contract = test::contractWire(QStringLiteral("OCTO"));
        return test::HttpReply::ok(contract.writeToBuffer());
    });
    std::optional<QString> symbol;
    const auto listOnce = [&]() -> QCoro::Task<void> { symbol = co_await state().list(); };
    core::detach(listOnce(), "test: ");
    ASSERT_TRUE(test::processEventsUntil([&] { return !state().state().listing; }));
    EXPECT_EQ(state().state().error, app::i18n::t().listing.failed());
    EXPECT_FALSE(symbol.has_value());

    answering = true;
    core::detach(listOnce(), "test: ");
    ASSERT_TRUE(test::processEventsUntil([&] { return symbol.has_value(); }));
    EXPECT_EQ(*symbol, "OCTO");
    const auto calls = remote.server.requestsTo("/rpc/listings/list");
    ASSERT_GE(calls.size(), 2);
    const QByteArray key = calls.front().header("idempotency-key");
    EXPECT_FALSE(key.isEmpty());
    for (const auto& call : calls) {
        EXPECT_EQ(call.header("idempotency-key"), key);
    }

    // A listing after a definite answer gets a key of its own.
    core::detach(listOnce(), "test: ");
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return remote.server.requestsTo("/rpc/listings/list").size() > calls.size(); }));
    // Its answer comes in before the test's `symbol` goes.
    ASSERT_TRUE(test::processEventsUntil([&] { return !state().state().listing; }));
    EXPECT_NE(remote.server.requestsTo("/rpc/listings/list").back().header("idempotency-key"), key);
}

}  // namespace
}  // namespace list_repo_test
