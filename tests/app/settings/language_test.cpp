/*
 * Checks how the language service settles on a locale: a stored choice comes first, then the
 * device's languages, then English. Each test builds a Harness with its own settings, store,
 * device and reporter, and names the locales whose texts fail to build. Calls run through load(),
 * pick() or a change of the device's languages, and the harness records what a listener sees at
 * the moment it is told. The current formatter is shared by the whole process, so the harness sets
 * it back to English when it goes.
 */
#include "app/settings/language.h"

#include "app/i18n/fmt.h"
#include "platform/error_reporter.h"
#include "platform/preferences_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using i18n::Fmt;
using i18n::LocaleSettings;
using i18n::TranslationsPtr;
using platform::DeviceLocale;
using test::runTask;

DeviceLocale device(const QString& tag) {
    return DeviceLocale::parse(tag);
}

QList<DeviceLocale> devices(std::initializer_list<const char*> tags) {
    QList<DeviceLocale> list;
    for (const char* tag : tags)
        list.append(device(QString::fromUtf8(tag)));
    return list;
}

TEST(DeviceLocale, BestMatchOfTheDeviceLanguages) {
    struct Row {
        std::initializer_list<const char*> tags;
        AppLocale expected;
    };
    // The first device language that is offered wins: "ga-IE", "sv-SE" gives sv, and "zh", "zh-TW"
    // gives zhHans although the second tag is the more exact one. For Chinese a script outranks
    // the region, so "zh-Hans-HK" is zhHans while "zh-HK" alone is zhHant. Older or related codes
    // map to an offered language, such as "iw" to he and "nn" to nb. An empty list, or one without
    // a match, gives English.
    const Row rows[] = {
        {{"fr-CA", "en-US"}, AppLocale::fr},
        {{"pt-PT"}, AppLocale::pt},
        {{"pt-BR"}, AppLocale::pt},
        {{"nn-NO"}, AppLocale::nb},
        {{"no"}, AppLocale::nb},
        {{"nb-NO"}, AppLocale::nb},
        {{"iw"}, AppLocale::he},
        {{"iw-IL"}, AppLocale::he},
        {{"is-IS"}, AppLocale::icelandic},
        {{"zh-Hant-TW"}, AppLocale::zhHant},
        {{"zh-HK"}, AppLocale::zhHant},
        {{"zh-MO"}, AppLocale::zhHant},
        {{"zh-Hans-HK"}, AppLocale::zhHans},
        {{"zh-Latn"}, AppLocale::zhHans},
        {{"zh"}, AppLocale::zhHans},
        {{"zh-CN"}, AppLocale::zhHans},
        {{"zh-TW", "fr"}, AppLocale::zhHant},
        {{"zh", "zh-TW"}, AppLocale::zhHans},
        {{"ga-IE", "sv-SE"}, AppLocale::sv},
        {{"ga-IE"}, AppLocale::en},
        {{}, AppLocale::en},
        {{"in-ID", "mo", "de"}, AppLocale::de},  // Indonesian and Romanian are not offered
        {{"de_DE"}, AppLocale::de},
        {{"DE-de"}, AppLocale::de},
        {{"en-GB", "de"}, AppLocale::en},
    };
    for (const Row& row : rows) {
        const QList<DeviceLocale> list = devices(row.tags);
        // The row with no tags has no first element to read, hence the test of the size.
        SCOPED_TRACE(row.tags.size() ? *row.tags.begin() : "(none)");
        EXPECT_EQ(Language::deviceLocale(list), row.expected);
    }
    // Codes are read in any case, and a deprecated region is replaced before it is compared.
    EXPECT_EQ(Language::deviceLocale({DeviceLocale{.language = QStringLiteral("ZH"),
                                                   .country = QStringLiteral("tw")}}),
              AppLocale::zhHant);
    EXPECT_EQ(Language::deviceLocale({DeviceLocale{.language = QStringLiteral("zh"),
                                                   .country = QStringLiteral("BU")}}),
              AppLocale::zhHans);
}

// Stands in for the real builder and throws for the listed locales. Both parameters are taken by
// value so that they stay alive in the coroutine frame, and the error reaches whoever awaits the
// task. The tests match the text of this message, for example "no texts for de", in the log.
QCoro::Task<TranslationsPtr> buildOrFail(AppLocale locale, std::vector<AppLocale> failing) {
    if (std::find(failing.begin(), failing.end(), locale) != failing.end())
        throw std::runtime_error("no texts for " + i18n::languageTag(locale).toStdString());
    co_return co_await i18n::buildTranslations(locale);
}

// One language service over its own locale settings, store and device.
struct Harness {
    explicit Harness(std::vector<AppLocale> failing = {})
        : settings([failing](AppLocale locale) { return buildOrFail(locale, failing); }),
          language(Language::Services{.settings = settings,
                                      .preferences = preferences,
                                      .deviceLocales = deviceLocales,
                                      .errorReporter = &reporter}) {
        reporter.started = true;
        handle = language.addListener([this] {
            // Stores the settings' locale and the formatter's locale side by side, which shows
            // whether both had been switched by the time listeners were called.
            told.push_back({settings.currentLocale(), Fmt::current().locale()});
        });
    }
    ~Harness() { Fmt::setCurrent(Fmt::forLocale(AppLocale::en)); }

    std::optional<QString> stored() const {
        return preferences.getString(Language::kPreferenceKey);
    }

    struct Told {
        AppLocale texts;
        AppLocale fmt;
        bool operator==(const Told&) const = default;
    };

    LocaleSettings settings;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeDeviceLocales deviceLocales;
    platform::FakeErrorReporter reporter;
    Language language;
    std::vector<Told> told;
    core::ListenerList<>::Handle handle;
};

TEST(Language, RestoresAStoredChoice) {
    Harness h;
    h.preferences.setString(Language::kPreferenceKey, QStringLiteral("zh-Hant"));
    h.deviceLocales.locales = devices({"de"});
    runTask(h.language.load());
    EXPECT_EQ(h.language.chosen(), AppLocale::zhHant);
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::zhHant);
    // Compared by address: the current formatter has to be the very object that forLocale()
    // returns.
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::zhHant));
    ASSERT_EQ(h.told.size(), 1u);
    EXPECT_EQ(h.told[0], (Harness::Told{AppLocale::zhHant, AppLocale::zhHant}));
}

// An unknown name, a tag in the wrong case and a number all count as no choice. Stored tags are
// matched strictly, whereas a device tag such as "DE-de" is read in any case. The bad value is
// ignored but not erased.
TEST(Language, AStoredTextThatIsNoTagFollowsTheDevice) {
    for (const platform::PreferenceValue& stored :
         {platform::PreferenceValue(QStringLiteral("klingon")),
          platform::PreferenceValue(QStringLiteral("DE")),
          platform::PreferenceValue(std::int64_t{3})}) {
        Harness h;
        h.preferences.set(Language::kPreferenceKey, stored);
        h.deviceLocales.locales = devices({"it-IT"});
        runTask(h.language.load());
        EXPECT_EQ(h.language.chosen(), std::nullopt);
        EXPECT_EQ(h.settings.currentLocale(), AppLocale::it);
        EXPECT_EQ(h.preferences.get(Language::kPreferenceKey), stored) << "left in the store";
    }
}

// Picking a language stores its tag, "is" for Icelandic. Picking nullopt removes the key
// altogether, and the device's language is applied within the same call, without another load().
TEST(Language, PickStoresAndSystemFollowsTheDeviceAtOnce) {
    Harness h;
    h.deviceLocales.locales = devices({"sv-SE"});
    runTask(h.language.load());
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::sv);

    runTask(h.language.pick(AppLocale::icelandic));
    EXPECT_EQ(h.stored(), u"is");
    EXPECT_EQ(h.language.chosen(), AppLocale::icelandic);
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::icelandic);

    runTask(h.language.pick(std::nullopt));
    EXPECT_FALSE(h.preferences.containsKey(Language::kPreferenceKey));
    EXPECT_EQ(h.language.chosen(), std::nullopt);
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::sv);
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::sv));
}

// Listeners are told even when the same language is picked twice, so one load and three picks give
// four entries. In each entry the two locales agree, so the formatter is never behind the texts
// when a listener runs.
TEST(Language, ListenersAreToldAfterEveryApplyWithTheFormatterSwitched) {
    Harness h;
    runTask(h.language.load());
    runTask(h.language.pick(AppLocale::de));
    runTask(h.language.pick(AppLocale::de));
    runTask(h.language.pick(AppLocale::ar));
    const std::vector<Harness::Told> expected = {{AppLocale::en, AppLocale::en},
                                                 {AppLocale::de, AppLocale::de},
                                                 {AppLocale::de, AppLocale::de},
                                                 {AppLocale::ar, AppLocale::ar}};
    EXPECT_EQ(h.told, expected);
}

TEST(Language, FollowsTheDeviceOnlyWhileNothingIsPicked) {
    Harness h;
    h.deviceLocales.locales = devices({"fr"});
    runTask(h.language.load());
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::fr);

    h.deviceLocales.set(devices({"ja-JP"}));
    // A device change is not applied inside set(), so the test processes events until the second
    // notification arrives. The first one came from load().
    ASSERT_TRUE(test::processEventsUntil([&] { return h.told.size() == 2; }));
    EXPECT_EQ(h.told.back(), (Harness::Told{AppLocale::ja, AppLocale::ja}));

    runTask(h.language.pick(AppLocale::ko));
    // Counted after the pick, so that only a notification caused by the later device change could
    // raise it.
    const std::size_t toldSoFar = h.told.size();
    h.deviceLocales.set(devices({"ru"}));
    // Gives an unwanted change the chance to happen before the count is checked.
    test::drainEvents();
    EXPECT_EQ(h.told.size(), toldSoFar);
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::ko);
}

// The failed attempt for de tells no one: told has a single entry, for the fallback fr. chosen()
// and the store keep de, so what is chosen and what is shown differ here. The failure is swallowed
// by load() but goes both to the log and to the error reporter.
TEST(Language, AStoredLanguageThatFailsFallsBackToTheDeviceAndLogs) {
    Harness h({AppLocale::de});
    h.preferences.setString(Language::kPreferenceKey, QStringLiteral("de"));
    h.deviceLocales.locales = devices({"fr-FR"});
    const test::LogCapture log;
    runTask(h.language.load());
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::fr);
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::fr));
    EXPECT_EQ(h.told, (std::vector<Harness::Told>{{AppLocale::fr, AppLocale::fr}}));
    EXPECT_EQ(h.stored(), u"de") << "tried again at the next start";
    EXPECT_EQ(h.language.chosen(), AppLocale::de);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], u"language: could not apply de: no texts for de");
    ASSERT_EQ(h.reporter.captured.size(), 1);
    EXPECT_TRUE(h.reporter.captured[0].contains(u"could not apply de"));
}

// Two failures leave two log lines, in the order tried, and still just one notification, for the
// English that was applied in the end.
TEST(Language, WhenTheDeviceLanguageFailsTooEnglishApplies) {
    Harness h({AppLocale::de, AppLocale::fr});
    h.preferences.setString(Language::kPreferenceKey, QStringLiteral("de"));
    h.deviceLocales.locales = devices({"fr"});
    const test::LogCapture log;
    runTask(h.language.load());
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(h.told.size(), 1u);
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("language: could not apply de: no texts for de"),
                           QStringLiteral("language: could not apply fr: no texts for fr")}));
}

// A failed pick does not fall back as load() does: the error goes to the caller and the texts, the
// formatter and the listeners are left alone. The new choice is kept nevertheless, both in
// chosen() and in the store.
TEST(Language, AFailedPickReachesTheCallerAndKeepsTheChoice) {
    Harness h({AppLocale::de});
    runTask(h.language.load());
    Fmt::setCurrent(Fmt::forLocale(AppLocale::en));
    const std::size_t toldSoFar = h.told.size();
    EXPECT_THROW(runTask(h.language.pick(AppLocale::de)), std::runtime_error);
    EXPECT_EQ(h.told.size(), toldSoFar);
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::en));
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(h.language.chosen(), AppLocale::de);
    EXPECT_EQ(h.stored(), u"de");
}

TEST(Language, AFailedDeviceChangeIsLoggedAndReported) {
    Harness h({AppLocale::es});
    runTask(h.language.load());
    // Starts after load(), so lines()[0] can only come from the device change.
    const test::LogCapture log;
    h.deviceLocales.set(devices({"es-MX"}));
    // No caller awaits a device change, so its failure shows up only in the log and the reporter.
    // The language in use stays as it was.
    ASSERT_TRUE(test::processEventsUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_EQ(log.lines()[0], u"language: applying the device language failed: no texts for es");
    EXPECT_EQ(h.reporter.captured.size(), 1);
    EXPECT_EQ(h.settings.currentLocale(), AppLocale::en);
}

}  // namespace
}  // namespace pm::app::shell
