// The floor chat and listings through the project's client and stream: a message with a mention
// reaches another trader's room, only the writer deletes a message, refusals carry their codes,
// the floor's own traders talk from the seed, and listing and delisting check the repository,
// the ticker and the right to delist, and move the catalog epoch on the market channel.
#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "floor_other_trader.h"

#include <QTemporaryDir>

using namespace pm;
using namespace pm::api;
using pm::test::processEventsUntil;
using pm::test::RecordingBook;
using pm::test::runTask;

namespace {

// Bob is a listing admin on this floor and ann, the trader of the fixture's own signIn, is not.
// The helpers turn a refusal into its code, so that a test can compare it in one line.
class FloorSocial : public test::FloorTest {
  protected:
    // Static because the constructor calls it to build the base class, before there is an object
    // to call it on.
    static floor::FloorOptions options() {
        floor::FloorOptions options = test::floorOptions();
        options.listingAdmins = {QStringLiteral("github:bob")};
        return options;
    }
    FloorSocial() : FloorTest(options()) {}

    // A call that goes through is reported as a failure and yields unknown. One test expects
    // unknown as a real code, and there only the added failure tells the two apart. Exceptions of
    // other types pass through to the test.
    static ChatRefusal chatRefusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const ChatRefusedException& e) {
            return e.code;
        }
        ADD_FAILURE() << "not refused";
        return ChatRefusal::unknown;
    }
    // Works as chatRefusal does, for the codes of listings.
    static ListingRefusal listingRefusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const ListingRefusedException& e) {
            return e.code;
        }
        ADD_FAILURE() << "not refused";
        return ListingRefusal::unknown;
    }
    // The client is a parameter because both ann and bob try to list.
    ContractWire list(Client& who, const QString& repo, const QString& ticker,
                      const QString& category = QStringLiteral("languages")) {
        return runTask(who.listings.list(
            ListingsListRequest{.repo = repo, .ticker = ticker, .category = category}));
    }
};

TEST_F(FloorSocial, AMessageWithAMentionReachesAnotherTradersRoomAndOnlyItsWriterDeletesIt) {
    signIn();
    test::OtherTrader bob(server, "bob");
    // The claimed name is what the handle search below finds and what signs bob's message.
    runTask(bob.client.username.claimUsername("bob"));

    std::vector<ChatFrameWire> frames;
    core::StreamSubscription room =
        client.chat.room().listen([&](const ChatFrameWire& frame) { frames.push_back(frame); });
    // Waiting for the snapshot first means that ann is in the room before bob writes.
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }));
    EXPECT_EQ(frames.front().kind, QStringLiteral("snapshot"));

    EXPECT_EQ(runTask(client.chat.handles("b")), std::vector<QString>{"bob"});
    // The spaces around the text are cut, while the mention and the comma stay as typed.
    const ChatItemWire sent = runTask(bob.client.chat.send("  morning @ann, CLD looks heavy  "));
    EXPECT_EQ(sent.text, QStringLiteral("morning @ann, CLD looks heavy"));
    // Looks through every item of every frame so far, because a message is known by its id and not
    // by where it arrives.
    const auto arrived = [&](std::int64_t id) {
        return std::ranges::any_of(frames, [&](const ChatFrameWire& frame) {
            return std::ranges::any_of(frame.items,
                                       [&](const ChatItemWire& item) { return item.id == id; });
        });
    };
    ASSERT_TRUE(processEventsUntil([&] { return arrived(sent.id); }));
    EXPECT_EQ(sent.handle, QStringLiteral("bob"));
    EXPECT_EQ(sent.userId, bob.id.toString(QUuid::WithoutBraces));

    // The refusals are checked while the message still exists; after the deletion the answer would
    // be unknownMessage instead.
    EXPECT_EQ(chatRefusal([&] { runTask(client.chat.delete_(sent.id)); }), ChatRefusal::notYours);
    EXPECT_EQ(chatRefusal([&] { runTask(bob.client.chat.report(sent.id)); }),
              ChatRefusal::ownMessage);
    // An id 1000 past the newest message belongs to no message yet.
    EXPECT_EQ(chatRefusal([&] { runTask(client.chat.report(sent.id + 1000)); }),
              ChatRefusal::unknownMessage);
    runTask(client.chat.report(sent.id));
    runTask(client.chat.report(sent.id + 0));  // a second report counts once
    EXPECT_EQ(server.state().chat.reportsOf(sent.id), 1);

    runTask(bob.client.chat.delete_(sent.id));
    // A deletion is a frame of its own that names the id. The item stays in the frames collected
    // earlier, so the test looks for the notice and not for the item's absence.
    ASSERT_TRUE(processEventsUntil([&] {
        return std::ranges::any_of(frames, [&](const ChatFrameWire& frame) {
            return frame.kind == u"deleted" && frame.deletedId == sent.id;
        });
    }));
    // Even its writer cannot delete the message twice: once gone, it is unknown.
    EXPECT_EQ(chatRefusal([&] { runTask(bob.client.chat.delete_(sent.id)); }),
              ChatRefusal::unknownMessage);
}

TEST_F(FloorSocial, ASharingTradersFillsReachTheRoomAndANonSharingTradersDoNot) {
    const AuthSuccess me = signIn();
    runTask(client.chat.setShareTrades(true));
    test::OtherTrader bob(server, "bob");
    runTask(bob.client.username.claimUsername("bob"));

    std::vector<ChatItemWire> items;
    bool snapshot = false;
    // Only live item frames are collected; the snapshot merely sets the flag. The orders below
    // must wait for that flag, or a fill could arrive inside the snapshot and never get into
    // items.
    core::StreamSubscription room = bob.client.chat.room().listen([&](const ChatFrameWire& frame) {
        snapshot = snapshot || frame.kind == u"snapshot";
        if (frame.kind == u"item") {
            items.insert(items.end(), frame.items.begin(), frame.items.end());
        }
    });
    ASSERT_TRUE(processEventsUntil([&] { return snapshot; }));
    // The pointer leads into a vector that grows as frames arrive, so callers copy the item at
    // once; a later insertion may move the elements.
    const auto ofKind = [&](const QString& kind) -> const ChatItemWire* {
        const auto it = std::ranges::find_if(items, [&](const auto& i) { return i.kind == kind; });
        return it == items.end() ? nullptr : &*it;
    };

    const PbQuote at = server.state().market.quote("CLD");
    // The target lies three ticks above the ask, and a tick of CLD is 0.01. With an ask of 5000
    // ticks it would be 5003, sent as 50.03.
    const std::int64_t tp = at.ask + 3;
    runTask(
        client.exchange.place(ExchangePlaceRequest{.symbol = "CLD",
                                                   .side = "buy",
                                                   .kind = "market",
                                                   .qty = 2,
                                                   .takeProfit = static_cast<double>(tp) * 0.01}));
    // Bob does not share: his fills, opening and closing, stay out of the room.
    runTask(bob.client.exchange.place(
        ExchangePlaceRequest{.symbol = "GLD", .side = "buy", .kind = "market", .qty = 1}));
    runTask(bob.client.exchange.flatten(ExchangeFlattenRequest{.symbol = "GLD"}));
    ASSERT_TRUE(processEventsUntil([&] { return ofKind("buy") != nullptr; }));
    // The item is copied here because it is compared again after more frames have come in.
    const ChatItemWire bought = *ofKind("buy");
    EXPECT_EQ(bought.userId, me.authUserId.toString(QUuid::WithoutBraces));
    EXPECT_EQ(bought.handle, QStringLiteral("ann"));
    EXPECT_TRUE(bought.github);
    EXPECT_EQ(bought.symbol, QStringLiteral("CLD"));
    EXPECT_EQ(bought.qty, 2.0);
    // A market buy fills at the ask. The quote read before the order still holds, because the test
    // has not moved the clock in between.
    EXPECT_NEAR(bought.price.value_or(0), static_cast<double>(at.ask) * 0.01, 1e-9);
    EXPECT_FALSE(bought.closedQty.has_value()) << "it opened a position and closed nothing";
    EXPECT_FALSE(bought.pnl.has_value());
    EXPECT_FALSE(bought.strategy);

    // Up to a simulated half hour; the frames catch up afterwards.
    for (int i = 0; i < 7200 && server.state().market.quote("CLD").bid < tp; ++i) {
        // Each pass is one market step; half an hour over 7200 passes comes to 250 ms a step. The
        // loop ends early once the bid, the price at which a long position sells, reaches the
        // target. If it never does, the wait below fails.
        server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
    }
    ASSERT_TRUE(processEventsUntil([&] { return ofKind("takeProfit") != nullptr; }));
    const ChatItemWire closed = *ofKind("takeProfit");
    // The account's own trade record is the reference: the chat item must show the same exit price
    // and the same profit.
    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(closed.userId, bought.userId);
    EXPECT_EQ(closed.symbol, QStringLiteral("CLD"));
    EXPECT_EQ(closed.closedQty, 2.0);
    EXPECT_EQ(closed.long_, true);
    EXPECT_NEAR(closed.price.value_or(0), trades.front().exitPrice, 1e-9);
    EXPECT_NEAR(closed.pnl.value_or(0), trades.front().pnl, 1e-9);
    // An opening item carries qty and a closing one closedQty, never both in this exchange.
    EXPECT_FALSE(closed.qty.has_value());
    EXPECT_GT(closed.id, bought.id);

    const QString bobId = bob.id.toString(QUuid::WithoutBraces);
    // Checked only now that the take-profit is here, since bob's fills were made well before it
    // and would have been posted earlier.
    for (const ChatItemWire& item : items) {
        // Joins and rank moves appear for everyone; only trades wait for the choice.
        EXPECT_FALSE(item.userId == bobId && item.kind != u"joined" &&
                     !item.kind.startsWith(u"rank"))
            << item.toString().toStdString();
    }
    // Ann's is the one buy; a second would be bob's order in GLD.
    EXPECT_EQ(std::ranges::count_if(items, [](const auto& i) { return i.kind == u"buy"; }), 1);
}

TEST_F(FloorSocial, EnteringTodaysTopTenIsPostedWithTheRankForEveryTrader) {
    signIn();
    test::OtherTrader bob(server, "bob");
    runTask(bob.client.username.claimUsername("bob"));

    std::vector<ChatItemWire> items;
    bool snapshot = false;
    core::StreamSubscription room = bob.client.chat.room().listen([&](const ChatFrameWire& frame) {
        snapshot = snapshot || frame.kind == u"snapshot";
        if (frame.kind == u"item") {
            items.insert(items.end(), frame.items.begin(), frame.items.end());
        }
    });
    // The trade must come after the snapshot, because items takes only live frames.
    ASSERT_TRUE(processEventsUntil([&] { return snapshot; }));

    // Ann does not share her trades, yet her place on the board is news.
    runTask(client.exchange.place(
        ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}));
    // One trade, opened and closed at once, is enough to bring ann onto the board.
    runTask(client.exchange.flatten(ExchangeFlattenRequest{.symbol = "CLD"}));
    // Matches both kind and handle, so that another trader's entry into the top ten cannot pass
    // for ann's. The pointer is used at once and looked up afresh each time.
    const auto entered = [&]() -> const ChatItemWire* {
        const auto it = std::ranges::find_if(
            items, [](const auto& i) { return i.kind == u"rankEntered" && i.handle == u"ann"; });
        return it == items.end() ? nullptr : &*it;
    };
    ASSERT_TRUE(processEventsUntil([&] { return entered() != nullptr; }));
    const std::vector<LeaderRow> board = runTask(client.exchange.leaderboard(
        ExchangeLeaderboardRequest{.period = LeaderPeriod::day, .limit = 10}));
    const auto ann = std::ranges::find_if(board, [](const auto& r) { return r.handle == u"ann"; });
    ASSERT_NE(ann, board.end());
    // The clock stands still between the post and the reading of the board, so the two ranks must
    // agree.
    EXPECT_EQ(entered()->rank, ann->rank);
    EXPECT_EQ(std::ranges::count_if(items, [](const auto& i) { return i.kind == u"buy"; }), 0)
        << "her trades stay out of the room";
    // The entry is announced once, not again with each look at the board.
    EXPECT_EQ(
        std::ranges::count_if(
            items, [](const auto& i) { return i.kind == u"rankEntered" && i.handle == u"ann"; }),
        1);
}

TEST_F(FloorSocial, MessagesAreRefusedWhenTooLongObjectionableOrTooFast) {
    signIn();  // a GitHub sign-in is named by its handle
    // This trader signs in but claims no username, which is what the first refusal is about.
    test::OtherTrader newcomer(server, "newcomer");
    EXPECT_EQ(chatRefusal([&] { runTask(newcomer.client.chat.send("hello")); }),
              ChatRefusal::unknown)
        << "no public name yet";
    // Caught by hand rather than through chatRefusal, because the refusal's maxLength is checked
    // too and the helper returns only the code.
    try {
        runTask(client.chat.send(QString(floor::FloorChat::kMaxLength + 1, u'x')));
        FAIL() << "sent an overlong message";
    } catch (const ChatRefusedException& e) {
        EXPECT_EQ(e.code, ChatRefusal::length);
        EXPECT_EQ(e.maxLength, floor::FloorChat::kMaxLength);
    }
    // Counted in characters, not in UTF-16 units.
    runTask(
        client.chat.send(QString::fromUcs4(U"\U0001F600").repeated(floor::FloorChat::kMaxLength)));
    // The word is found inside a sentence and in capitals.
    EXPECT_EQ(chatRefusal([&] { runTask(client.chat.send("what a SCAM")); }),
              ChatRefusal::objectionable);
    // Counts from 1 because the long message above already took one place in the burst, while the
    // refused ones took none. If the burst were 5, this loop would send 4 more and the next
    // message would be the sixth.
    for (int i = 1; i < floor::FloorChat::kBurstMessages; ++i) {
        runTask(client.chat.send(QStringLiteral("message %1").arg(i)));
    }
    EXPECT_EQ(chatRefusal([&] { runTask(client.chat.send("one more")); }), ChatRefusal::tooFast);
    // Once a whole window has passed, the earlier messages no longer count against the trader.
    server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorChat::kBurstWindowMs));
    runTask(client.chat.send("after a pause"));

    // Sharing is off until the trader turns it on.
    EXPECT_FALSE(runTask(client.chat.shareTrades()));
    runTask(client.chat.setShareTrades(true));
    EXPECT_TRUE(runTask(client.chat.shareTrades()));
}

TEST_F(FloorSocial, TheFloorsOwnTradersTalkFromTheSeedOnTheServersClock) {
    // Each call builds a floor of its own, so two runs have only the options and the seed in
    // common. The five minutes are simulated, which keeps real time out of the result.
    const auto chatter = [](std::uint32_t seed) {
        floor::FloorOptions options = test::floorOptions();
        options.seed = seed;
        floor::FloorServer floor(options);
        floor.steppedClock()->advance(std::chrono::minutes(5));
        std::vector<QString> said;
        for (const ChatItemWire& item : floor.state().chat.recent()) {
            // Items without a text, such as trades, still give a line, so they count in the
            // comparison as well.
            said.push_back(item.handle + QStringLiteral(": ") + item.text.value_or(QString()));
        }
        return said;
    };
    const std::vector<QString> first = chatter(7);
    EXPECT_FALSE(first.empty());
    // Equal vectors mean the same speakers and the same words in the same order.
    EXPECT_EQ(chatter(7), first);
    EXPECT_NE(chatter(8), first);
}

TEST_F(FloorSocial, ARepositoryIsCheckedByItsFormAndItsRules) {
    signIn();
    // Four of these break the form: no owner, no name, a leading hyphen, a third part. The last is
    // well formed but names no repository. They all get the same verdict, and a check that fails
    // does not use up the day's listing.
    for (const QString& typed :
         {QStringLiteral("zig"), QStringLiteral("ziglang/"), QStringLiteral("-zig/zig"),
          QStringLiteral("ziglang/zig/extra"), QStringLiteral("nobody/nothing")}) {
        const ListingCheckWire verdict = runTask(client.listings.check(typed));
        EXPECT_TRUE(verdict.notFound) << typed.toStdString();
        EXPECT_TRUE(verdict.canListToday);
    }
    // Outer spaces, the address in front, the .git ending and the capitals are all removed before
    // the lookup, so a pasted address and a typed owner/name give the same repository.
    const ListingCheckWire zig =
        runTask(client.listings.check(" https://github.com/ZigLang/zig.git "));
    ASSERT_FALSE(zig.notFound);
    EXPECT_EQ(zig.repo, QStringLiteral("ziglang/zig"));
    EXPECT_EQ(zig.suggestedTicker, QStringLiteral("ZIG"));
    EXPECT_TRUE(std::ranges::all_of(zig.rules, [](const auto& rule) { return rule.passed; }));

    // Returns every failed rule in the order in which the check lists them. The comparisons below
    // are therefore exact: a repository that breaks one rule has to pass all the others.
    const auto failed = [&](const QString& repo) {
        std::vector<QString> codes;
        for (const ListingRuleWire& rule : runTask(client.listings.check(repo)).rules) {
            if (!rule.passed) {
                codes.push_back(rule.code);
            }
        }
        return codes;
    };
    EXPECT_EQ(failed("small-org/tiny-lib"), std::vector<QString>{"stars"});
    // An archived repository that has gone quiet breaks two rules, and both are reported rather
    // than just the first.
    EXPECT_EQ(failed("old-org/retired-tool"), (std::vector<QString>{"active", "notArchived"}));
    EXPECT_EQ(failed("someone/linux"), std::vector<QString>{"notFork"});
    EXPECT_EQ(failed("fresh-org/new-thing"), std::vector<QString>{"age"});
    // This one meets every other rule; it fails because the floor already lists it.
    EXPECT_EQ(failed("torvalds/linux"), std::vector<QString>{"notListed"});
}

TEST_F(FloorSocial, ListingRefusalsListingAndDelistingRights) {
    signIn();
    test::OtherTrader bob(server, "bob");  // a listing admin

    struct Case {
        QString repo, ticker, category;
        ListingRefusal code;
    };
    // Each row is meant to meet one refusal. The tickers fail for lower case, for six letters, for
    // an objectionable word and for being in use. None of these attempts costs ann her listing of
    // the day, which she uses further down.
    const std::vector<Case> cases{
        {"nobody/nothing", "NOPE", "languages", ListingRefusal::notFound},
        {"torvalds/linux", "LNXX", "languages", ListingRefusal::alreadyListed},
        {"small-org/tiny-lib", "TINY", "languages", ListingRefusal::rules},
        {"ziglang/zig", "zig", "languages", ListingRefusal::tickerInvalid},
        {"ziglang/zig", "ZIGLAN", "languages", ListingRefusal::tickerInvalid},
        {"ziglang/zig", "SCAM", "languages", ListingRefusal::tickerObjectionable},
        {"ziglang/zig", "CLD", "languages", ListingRefusal::tickerTaken},
        {"ziglang/zig", "ZIG", "", ListingRefusal::categoryInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listingRefusal([&] { list(client, c.repo, c.ticker, c.category); }), c.code)
            << c.repo.toStdString() << " " << c.ticker.toStdString();
    }

    auto market = std::make_shared<RecordingBook>();
    // Subscribed before the listing, with the snapshot already in, so that the new epoch has to
    // reach this client through a delta.
    const ChannelSubscription held = client.socket().subscribe("market", market);
    ASSERT_TRUE(processEventsUntil([&] { return market->snapshots() == 1; }));

    const ContractWire zig = list(client, "ziglang/zig", "ZIG");
    EXPECT_EQ(zig.symbol, QStringLiteral("ZIG"));
    EXPECT_EQ(zig.repo, QStringLiteral("ziglang/zig"));
    EXPECT_EQ(zig.listedBy, QStringLiteral("ann"));
    EXPECT_EQ(zig.source, QStringLiteral("listing"));
    const CatalogWire catalog = runTask(client.catalog.get("en"));
    // The listing moves the epoch to 2, and the delisting further down moves it to 3.
    EXPECT_EQ(catalog.epoch, 2);
    // Every category the listing sheet offers is one of the catalog's, and so is the category
    // of every repository contract.
    const auto hasCategory = [&](const QString& code) {
        return std::ranges::any_of(catalog.categories,
                                   [&](const auto& category) { return category.code == code; });
    };
    for (const char* code :
         {"agents", "languages", "runtimes", "frameworks", "databases", "devTools", "ai"}) {
        EXPECT_TRUE(hasCategory(QString::fromLatin1(code))) << code;
    }
    for (const ContractWire& contract : catalog.contracts) {
        // Contracts without a repository are passed over; the rule on categories is checked for
        // repository contracts only.
        if (contract.repo) {
            EXPECT_TRUE(hasCategory(contract.category)) << contract.symbol.toStdString();
            EXPECT_NE(contract.category, QStringLiteral("repos"));
        }
    }
    EXPECT_TRUE(
        std::ranges::any_of(catalog.contracts, [](const auto& c) { return c.symbol == "ZIG"; }));
    // The market has to take a step before the delta with the new epoch can be expected on the
    // channel.
    step();
    ASSERT_TRUE(processEventsUntil([&] {
        return std::ranges::any_of(market->frames, [](const PbServerFrame& frame) {
            return frame.marketDelta && frame.marketDelta->epoch == 2;
        });
    }));
    // ZIG was ann's one listing for the day. The check says so in advance, and the attempt to list
    // is refused for the same reason.
    EXPECT_FALSE(runTask(client.listings.check("neovim/neovim")).canListToday);
    EXPECT_EQ(listingRefusal([&] { list(client, "neovim/neovim", "NVIM"); }),
              ListingRefusal::dailyLimit);

    // The lister holds a position; only an admin delists, and never a house contract.
    runTask(client.exchange.place(
        ExchangePlaceRequest{.symbol = "ZIG", .side = "buy", .kind = "market", .qty = 2}));
    // Having listed the contract gives ann no right to delist it.
    EXPECT_EQ(listingRefusal([&] { runTask(client.listings.delist("ZIG")); }),
              ListingRefusal::notAdmin);
    EXPECT_EQ(listingRefusal([&] { runTask(bob.client.listings.delist("CLD")); }),
              ListingRefusal::houseContract);
    EXPECT_EQ(listingRefusal([&] { runTask(bob.client.listings.delist("NOPE")); }),
              ListingRefusal::unknownSymbol);
    // Delisting goes ahead although ann still holds two contracts; her position is closed as part
    // of it.
    runTask(bob.client.listings.delist("ZIG"));
    EXPECT_EQ(runTask(client.catalog.get("en")).epoch, 3);
    const QUuid ann = server.state().auth.traders().keys().front();
    EXPECT_TRUE(server.state().accounts.state(ann).positions.empty()) << "settled";
    // For a second delisting the contract counts as unknown, although its ticker stays reserved.
    EXPECT_EQ(listingRefusal([&] { runTask(bob.client.listings.delist("ZIG")); }),
              ListingRefusal::unknownSymbol);
    // Bob tries this and not ann, whose daily limit would otherwise be a possible reason for the
    // refusal.
    EXPECT_EQ(listingRefusal([&] { list(bob.client, "ziglang/zig", "ZIG"); }),
              ListingRefusal::tickerTaken)
        << "a delisted contract keeps its ticker";

    // The listing and the delisting reached the room.
    std::vector<QString> kinds;
    for (const ChatItemWire& item : server.state().chat.recent()) {
        kinds.push_back(item.kind);
    }
    EXPECT_NE(std::ranges::find(kinds, QStringLiteral("listed")), kinds.end());
    EXPECT_NE(std::ranges::find(kinds, QStringLiteral("delisted")), kinds.end());
}

TEST_F(FloorSocial, TheChatAndListingsSaveAndRestore) {
    signIn();
    runTask(client.chat.send("hello floor"));
    runTask(client.chat.setShareTrades(true));
    list(client, "ziglang/zig", "ZIG");

    // The second floor is built from plain options and receives only what is restored into it by
    // hand, so everything found there came through the saved documents.
    floor::FloorServer restarted(test::floorOptions());
    floor::FloorState& from = server.state();
    floor::FloorState& to = restarted.state();
    // Going through text and back checks that the document survives being written and parsed, not
    // just being handed over in memory.
    to.chat.restore(core::parseJson(core::writeJson(from.chat.save())));
    // Restoring the listings also puts their contracts back into the catalog and the market, which
    // the checks on epoch, isListed and has rely on.
    to.listings.restore(core::parseJson(core::writeJson(from.listings.save())));
    // Saving the restored chat gives the same text, so nothing that save writes is lost or changed
    // by restore.
    EXPECT_EQ(core::writeJson(to.chat.save()), core::writeJson(from.chat.save()));
    EXPECT_EQ(to.catalog.epoch(), 2);
    EXPECT_TRUE(to.catalog.isListed("ZIG"));
    EXPECT_TRUE(to.market.has("ZIG"));
    const QUuid ann = from.auth.traders().keys().front();
    EXPECT_TRUE(to.chat.sharesTrades(ann));
    // A document that lacks the other fields is refused as a whole instead of being filled up with
    // defaults.
    EXPECT_THROW(to.chat.restore(core::parseJson("{\"items\":[]}")), core::FormatError);
}

}  // namespace

namespace {

// A restart with the state file keeps what the social stores hold, and a position in a contract
// listed while the server ran (its section comes before the accounts').
TEST(FloorSocialStateFile, ARestartKeepsPreferencesDevicesChatAndListedContracts) {
    // Declared before the servers, so the directory is removed only after both of them are gone.
    QTemporaryDir dir;
    floor::FloorOptions options = test::floorOptions();
    options.stateFile = dir.filePath("floor-state.json");
    QUuid ann;
    std::int64_t firstItem = 0;
    {
        // Nothing in this block saves by hand. The state must be in the file by the time the first
        // server is destroyed at the end of the block, because the second one reads it on
        // construction.
        floor::FloorServer first(options);
        floor::FloorState& state = first.state();
        // This test works on the stores directly, without a client or a sign-in.
        floor::Trader& trader = state.auth.traderFor("github", "ann", "ann@github.local");
        // The id is copied out because the trader reference is not valid beyond the life of this
        // server.
        ann = trader.id;
        trader.handle = QStringLiteral("ann");
        const std::int64_t now = state.clock.nowMilliseconds();
        state.prefs.save(ann, QStringLiteral("{\"watchlist\": [\"ZIG\"]}"));
        state.traderIdentity.registerDevice(trader, "device-1", "macos", "en", now);
        firstItem = state.chat.send(trader, "hello floor", now).id;
        state.chat.setShareTrades(ann, true);
        // The listing must come before the order, which needs ZIG to exist in the market.
        state.listings.list(trader, "ziglang/zig", "ZIG", "languages", now);
        state.accounts.place(ann,
                             floor::FloorAccounts::Placement{
                                 .symbol = "ZIG", .side = "buy", .kind = "market", .qty = 3},
                             now);
    }
    floor::FloorServer second(options);
    floor::FloorState& state = second.state();
    EXPECT_EQ(state.prefs.document(ann), QStringLiteral("{\"watchlist\": [\"ZIG\"]}"));
    EXPECT_EQ(state.traderIdentity.tokensOf(ann), std::vector<QString>{"device-1"});
    EXPECT_TRUE(state.chat.sharesTrades(ann));
    // Searched by id, because the room can hold other items as well, such as the one about the
    // listing.
    EXPECT_TRUE(std::ranges::any_of(
        state.chat.recent(), [&](const ChatItemWire& item) { return item.id == firstItem; }));
    EXPECT_TRUE(state.catalog.isListed("ZIG"));
    EXPECT_EQ(state.catalog.epoch(), 2);
    const AccountStateWire account = state.accounts.state(ann);
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_EQ(account.positions.front().symbol, QStringLiteral("ZIG"));
    // The full size of the order is back, in a contract that the second server knows only from the
    // file.
    EXPECT_EQ(account.positions.front().netQty, 3.0);
}

}  // namespace
