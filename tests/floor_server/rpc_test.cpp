// The floor's RPC surface through the project's client: the catalog's names in each language, the
// idempotent retry that does the work once, the statuses of a method not served and of a missing
// session, the versions feed, and listing changes that move the catalog epoch.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "api/client_exceptions.h"
#include "api/rpc_transport.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/text_schema.h"
#include "app/i18n/translations.h"
#include "core/json.h"
#include "floor_fixture.h"
#include "floor_other_trader.h"
#include "floor_server/stream_server.h"
#include "platform/deployment_settings.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

class FloorRpc : public test::FloorTest {};

const ContractWire* contract(const CatalogWire& catalog, const QString& symbol) {
    for (const ContractWire& c : catalog.contracts) {
        if (c.symbol == symbol) {
            return &c;
        }
    }
    return nullptr;
}

TEST_F(FloorRpc, TheCatalogComesInTheAskedLanguageWithEnglishWhereItHasNone) {
    const CatalogWire english = runTask(client.catalog.get("en"));
    const CatalogWire german = runTask(client.catalog.get("de-DE"));
    const CatalogWire french = runTask(client.catalog.get("fr"));
    const CatalogWire dutch = runTask(client.catalog.get("nl"));
    EXPECT_EQ(english.epoch, 1);
    EXPECT_EQ(english.contracts.size(), 24u);
    ASSERT_EQ(german.contracts.size(), english.contracts.size());
    EXPECT_EQ(contract(english, "CLD")->name, QStringLiteral("Crude Oil"));
    EXPECT_EQ(contract(german, "CLD")->name, QStringLiteral("Rohöl"));
    EXPECT_EQ(contract(french, "CLD")->name, QStringLiteral("Pétrole brut"));
    EXPECT_EQ(contract(dutch, "CLD")->name, QStringLiteral("Crude Oil")) << "no Dutch name";
    EXPECT_EQ(dutch.rivalries.front().name, QStringLiteral("Oil vs gas"));
    EXPECT_EQ(french.categories.front().name, QStringLiteral("Énergie"));
    EXPECT_DOUBLE_EQ(contract(german, "CLD")->tickSize, 0.01);
    const ContractWire* listed = contract(english, "RST");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->repo, QStringLiteral("rust-lang/rust"));
    EXPECT_EQ(listed->source, QStringLiteral("scout"));
    EXPECT_FALSE(english.rivalries.empty());
}

// The floor names a category that the text tables name (category.<code>) as the table of the
// asked language does, in every language, so that a trader reads the same word on the heatmap,
// the search and the listing sheet as in the program's own texts.
TEST_F(FloorRpc, TheCategoriesTheTextTablesNameComeAsEachLanguagesTableNamesThem) {
    int named = 0;
    for (const app::i18n::AppLocale locale : app::i18n::allAppLocales()) {
        const app::i18n::Translations texts(locale, app::i18n::builtInTable(locale));
        const QString tag = app::i18n::languageTag(locale);
        const CatalogWire catalog = runTask(client.catalog.get(tag));
        for (const auto& category : catalog.categories) {
            if (const auto text = texts[QStringLiteral("category.") + category.code]) {
                EXPECT_EQ(category.name, text->text())
                    << tag.toStdString() << " " << category.code.toStdString();
                ++named;
            }
        }
    }
    EXPECT_EQ(named, 8 * 19) << "eight of the floor's categories have a text of their own";
}

// The floor names a rivalry that the text tables name (a rivals.<key> whose English text is the
// rivalry's English name) as the table of the asked language does, in every language.
TEST_F(FloorRpc, TheRivalriesTheTextTablesNameComeAsEachLanguagesTableNamesThem) {
    const app::i18n::Translations englishTexts;
    std::map<QString, QString> keyOfText;
    for (std::size_t i = 0; i < app::i18n::kTextKeyCount; ++i) {
        const QStringView path = app::i18n::keyPath(static_cast<app::i18n::TextKey>(i));
        if (path.startsWith(u"rivals.")) {
            keyOfText.emplace(englishTexts[path]->text(), path.toString());
        }
    }
    const CatalogWire english = runTask(client.catalog.get("en"));
    int named = 0;
    for (const app::i18n::AppLocale locale : app::i18n::allAppLocales()) {
        const app::i18n::Translations texts(locale, app::i18n::builtInTable(locale));
        const QString tag = app::i18n::languageTag(locale);
        const CatalogWire catalog = runTask(client.catalog.get(tag));
        ASSERT_EQ(catalog.rivalries.size(), english.rivalries.size());
        for (std::size_t i = 0; i < catalog.rivalries.size(); ++i) {
            if (const auto key = keyOfText.find(english.rivalries[i].name);
                key != keyOfText.end()) {
                EXPECT_EQ(catalog.rivalries[i].name.toStdString(),
                          texts[key->second]->text().toStdString())
                    << tag.toStdString() << " " << key->second.toStdString();
                ++named;
            }
        }
    }
    EXPECT_EQ(named, 1 * 19) << "the systems languages have a text of their own";
}

// Every language of the program but English.
std::set<std::string> otherLanguages() {
    std::set<std::string> tags;
    for (const app::i18n::AppLocale locale : app::i18n::allAppLocales()) {
        if (locale != app::i18n::AppLocale::en) {
            tags.insert(app::i18n::languageTag(locale).toStdString());
        }
    }
    return tags;
}

// Where a language writes a catalog name as English does: a proper name it keeps, or a word that
// happens to be spelt the same. Any other name that reads as English is a missing translation.
const std::map<std::string, std::set<std::string>>& sameAsEnglish() {
    static const std::set<std::string> latinScript = {"da", "de", "es", "fi", "fr",
                                                      "is", "it", "nb", "pt", "sv"};
    static const std::map<std::string, std::set<std::string>> names = {
        // Categories, as the text tables write them.
        {"Agriculture", {"fr"}},
        {"Indices", {"fr"}},
        {"Crypto", {"fr"}},
        {"Runtimes", {"da", "de", "es", "fr", "pt", "sv"}},
        {"Frameworks", {"da", "de", "es", "fr", "pt"}},
        {"AI / ML",
         {"ar", "da", "fi", "he", "hi", "is", "ja", "ko", "nb", "ru", "sv", "zh-Hans", "zh-Hant"}},
        // Contracts: words spelt alike, coins by their own names, repositories by theirs.
        {"Gold", {"de"}},
        {"Silver", {"sv"}},
        {"Euro / Dollar", {"de"}},
        {"Dollar / Yen", {"de"}},
        {"Bitcoin", latinScript},
        {"Ether", latinScript},
        {"Solana",
         {"da", "de", "es", "fi", "fr", "is", "it", "nb", "pt", "ru", "sv", "zh-Hans", "zh-Hant"}},
        {"Rust", otherLanguages()},
        {"VS Code", otherLanguages()},
        {"React", otherLanguages()},
        {"CPython", otherLanguages()},
        {"Go", otherLanguages()},
    };
    return names;
}

// The names the floor served for one list of the catalog, in catalog order.
std::vector<QString> servedNames(const CatalogWire& catalog, std::string_view list) {
    std::vector<QString> names;
    const auto add = [&](const auto& entries) {
        for (const auto& entry : entries) {
            names.push_back(entry.name);
        }
    };
    if (list == "categories") {
        add(catalog.categories);
    } else if (list == "contracts") {
        add(catalog.contracts);
    } else {
        add(catalog.rivalries);
    }
    return names;
}

// No name in the catalog falls back to English: the floor's data names every category, contract
// and rivalry in every language of the program, and the floor serves that name for the language
// asked. A name that reads as English stands on the list above.
TEST_F(FloorRpc, EveryCatalogNameComesInEachLanguageOfTheProgram) {
    QFile file(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR "/contracts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const core::Json data = core::parseJson(file.readAll());
    for (const app::i18n::AppLocale locale : app::i18n::allAppLocales()) {
        if (locale == app::i18n::AppLocale::en) {
            continue;
        }
        const std::string tag = app::i18n::languageTag(locale).toStdString();
        const CatalogWire catalog = runTask(client.catalog.get(QString::fromStdString(tag)));
        for (const char* list : {"categories", "contracts", "rivalries"}) {
            const core::Json& entries = data.at(list);
            const std::vector<QString> served = servedNames(catalog, list);
            ASSERT_EQ(served.size(), entries.size()) << tag << " " << list;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string english = entries[i].at("name").get<std::string>();
                const auto names = entries[i].find("names");
                if (names == entries[i].end() || !names->contains(tag)) {
                    ADD_FAILURE() << tag << " has no name for " << english;
                    continue;
                }
                EXPECT_EQ(served[i].toStdString(), names->at(tag).get<std::string>())
                    << tag << " " << english;
                if (served[i].toStdString() == english) {
                    const auto same = sameAsEnglish().find(english);
                    EXPECT_TRUE(same != sameAsEnglish().end() && same->second.contains(tag))
                        << tag << " reads " << english << " in English";
                }
            }
        }
    }
    // The house's own categories and contracts among them, which the text tables do not name.
    const CatalogWire finnish = runTask(client.catalog.get("fi"));
    EXPECT_EQ(finnish.categories.front().code, QStringLiteral("energy"));
    EXPECT_EQ(finnish.categories.front().name, QStringLiteral("Energia"));
    EXPECT_EQ(contract(finnish, "NGS")->name, QStringLiteral("Maakaasu"));
    const CatalogWire hebrew = runTask(client.catalog.get("he"));
    EXPECT_EQ(hebrew.rivalries.front().name, QStringLiteral("נפט מול גז"));
}

TEST_F(FloorRpc, DelistingAndListingMoveTheEpoch) {
    QNetworkAccessManager control;
    const QUrl delist = server.url().resolved(QUrl("control/delist?symbol=SOL"));
    EXPECT_EQ(test::fetch(control, delist, {}, true).status, 200);
    CatalogWire catalog = runTask(client.catalog.get("en"));
    EXPECT_EQ(catalog.epoch, 2);
    EXPECT_EQ(contract(catalog, "SOL"), nullptr);
    EXPECT_EQ(test::fetch(control, delist, {}, true).status, 404) << "already delisted";
    EXPECT_EQ(test::fetch(control, server.url().resolved(QUrl("control/list?symbol=SOL")), {}, true)
                  .status,
              200);
    catalog = runTask(client.catalog.get("en"));
    EXPECT_EQ(catalog.epoch, 3);
    EXPECT_NE(contract(catalog, "SOL"), nullptr);
}

TEST_F(FloorRpc, AnIdempotentRetryReturnsTheFirstReplyWithoutDoingTheWorkAgain) {
    // A trader without a name yet (a GitHub sign-in is named by its handle).
    test::OtherTrader newcomer(server, "newcomer");
    int keys = 0;
    QString key = QStringLiteral("key-1");
    RpcTransport transport(RpcTransport::Options{
        .baseUrl = server.url(),
        .session = [&]() -> AuthSession* { return &newcomer.manager; },
        .makeIdempotencyKey =
            [&] {
                ++keys;
                return key;
            },
    });
    const QByteArray claim = UsernameClaimUsernameRequest{.name = "ann_trades"}.writeToBuffer();
    const QByteArray first =
        runTask(transport.call("username", "claimUsername", claim, true, true));
    const QByteArray again =
        runTask(transport.call("username", "claimUsername", claim, true, true));
    EXPECT_EQ(first, again);
    EXPECT_EQ(UsernameClaimUsernameResponse::fromBuffer(first).value, QStringLiteral("ann_trades"));
    EXPECT_EQ(server.rpc().runs("username", "claimUsername"), 1);

    // Done again under a new key, the claim meets the handle the first one took.
    key = QStringLiteral("key-2");
    try {
        runTask(transport.call("username", "claimUsername", claim, true, true));
        FAIL() << "claimed twice";
    } catch (const UsernameRefusedException& refused) {
        EXPECT_EQ(refused.status, UsernameStatus::alreadyNamed);
    }
    // The first key with another request is a fault of the client, not a replay.
    key = QStringLiteral("key-1");
    const QByteArray other = UsernameClaimUsernameRequest{.name = "someone"}.writeToBuffer();
    EXPECT_THROW(runTask(transport.call("username", "claimUsername", other, true, true)),
                 CorvaneClientException);
    EXPECT_EQ(server.rpc().runs("username", "claimUsername"), 2);
}

TEST_F(FloorRpc, StatusesOfMissingSessionsUnservedMethodsAndBadBodies) {
    EXPECT_THROW(runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10})),
                 CorvaneClientUnauthorized);
    EXPECT_FALSE(runTask(client.modules.auth.status.isSignedIn()));
    signIn();
    EXPECT_TRUE(runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10})).empty());
    EXPECT_THROW(runTask(client.rpc().call("strategy", "nothing", {}, true, false)),
                 CorvaneClientNotFound);
    EXPECT_THROW(runTask(client.rpc().call("nothing", "here", {}, true, false)),
                 CorvaneClientNotFound);
    EXPECT_THROW(
        runTask(client.rpc().call("catalog", "get", QByteArray("\x0a\x7f", 2), true, false)),
        CorvaneClientBadRequest);
}

TEST_F(FloorRpc, HistoryPagesBackInAlignedBarsAndRefusesUnknownSymbols) {
    const auto bars = runTask(client.exchange.history(
        ExchangeHistoryRequest{.symbol = "GLD", .intervalMinutes = 5, .limit = 10}));
    ASSERT_EQ(bars.size(), 10u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].timeMs % 300'000, 0);
        EXPECT_GE(bars[i].high, std::max(bars[i].open, bars[i].close));
        EXPECT_LE(bars[i].low, std::min(bars[i].open, bars[i].close));
        if (i > 0) {
            EXPECT_EQ(bars[i].timeMs - bars[i - 1].timeMs, 300'000);
        }
    }
    const auto older = runTask(client.exchange.history(ExchangeHistoryRequest{
        .symbol = "GLD", .intervalMinutes = 5, .beforeMs = bars.front().timeMs, .limit = 10}));
    ASSERT_EQ(older.size(), 10u);
    EXPECT_EQ(older.back().timeMs, bars.front().timeMs - 300'000);
    EXPECT_THROW(runTask(client.exchange.history(
                     ExchangeHistoryRequest{.symbol = "NOPE", .intervalMinutes = 5, .limit = 10})),
                 CorvaneClientException);

    const auto lines = runTask(client.exchange.sparklines());
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front().times.size(), 96u);
    EXPECT_EQ(lines.front().closes.size(), 96u);
    EXPECT_EQ(runTask(client.exchange.heatmap()).size(), 24u);
}

TEST_F(FloorRpc, TheVersionsFeedNamesTheMinimumBuildAndTheUpdate) {
    const test::FetchReply feed =
        test::fetch(http, server.url().resolved(QUrl("app/versions.json")));
    ASSERT_EQ(feed.status, 200);
    const QJsonObject root = QJsonDocument::fromJson(feed.body).object();
    EXPECT_EQ(root.value("minimumBuild").toObject().value("macos-dmg").toInt(-1), 1);
    EXPECT_TRUE(root.value("updateUrl")
                    .toObject()
                    .value("macos-dmg")
                    .toString()
                    .startsWith(server.url().toString()));
    // The program reads its own release channel's entry.
    const QString channel = platform::DeploymentSettings::built().releaseChannel;
    EXPECT_EQ(root.value("minimumBuild").toObject().value(channel).toInt(-1), 1);
    EXPECT_EQ(root.value("updateUrl").toObject().value(channel),
              root.value("updateUrl").toObject().value("macos-dmg"));
}

}  // namespace
