/*
 * Drives LocaleSettings through locale switches and checks that the current locale, the text tree,
 * the locale stream and a TranslationProvider tell the same story. Some tests use real builds.
 * Others hand LocaleSettings a ManualBuilds builder, start one or more switches, finish or fail
 * the builds in a chosen order and then run the switch tasks. A Recorder attached before the first
 * switch collects stream events and provider changes, and the tests drain pending events before
 * reading its counts. The last two tests leave switching aside and check how trees are built and
 * how locales map to tags, names and QLocale.
 */
#include "app/i18n/locale_settings.h"

#include "core/errors.h"
#include "core/shared_task.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace pm::app::i18n {
namespace {

using pm::test::drainEvents;
using pm::test::runTask;

// Builds that the test finishes by hand, counting how often each locale is built.
class ManualBuilds {
  public:
    // The returned lambda captures this, so the ManualBuilds must outlive the LocaleSettings that
    // holds it. The tests declare it first, which makes it the later of the two to be destroyed.
    LocaleSettings::Builder builder() {
        return [this](AppLocale locale) {
            // Counted when the build is asked for, not when it ends, so a build still pending or
            // failed counts too.
            ++calls_[locale];
            // operator[] creates the completer the first time a locale is named; later calls share
            // it until fail() erases it.
            return waitFor(completers_[locale].future());
        };
    }
    // Completes with a tree that has the right locale but a null table. That is enough here
    // because the tests using it compare locales and tree addresses, not texts.
    void finish(AppLocale locale) {
        completers_[locale].complete(std::make_shared<const Translations>(locale, nullptr));
    }
    void fail(AppLocale locale) {
        completers_[locale].completeError(
            std::make_exception_ptr(std::runtime_error("no such unit")));
        // Without the erase, a retry would be handed the future that has already failed. After it,
        // the next builder call makes a fresh completer that finish() can complete.
        completers_.erase(locale);
    }
    // operator[] gives 0 for a locale that was never built, but inserts an entry to do so, which
    // is why the method is not const.
    int calls(AppLocale locale) { return calls_[locale]; }

  private:
    // Adapts the shared future to the task type the builder returns. The parameter is taken by
    // value so that it lives in the coroutine frame, which outlasts both the lambda call and the
    // erase in fail().
    static QCoro::Task<TranslationsPtr> waitFor(core::SharedTask<TranslationsPtr> build) {
        co_return co_await build;
    }

    std::map<AppLocale, core::Completer<TranslationsPtr>> completers_;
    std::map<AppLocale, int> calls_;
};

// Records the locale stream and the provider's changes.
struct Recorder {
    // Both callbacks capture this, so a Recorder must stay where it was constructed. Declare it
    // after the settings it listens to, so that it goes away first.
    explicit Recorder(LocaleSettings& settings) : provider(settings) {
        subscription = settings.localeStream().listen(
            [this](const AppLocale& locale) { events.push_back(locale); });
        QObject::connect(&provider, &TranslationProvider::changed, [this] { ++providerChanges; });
    }
    TranslationProvider provider;
    core::StreamSubscription subscription;
    std::vector<AppLocale> events;
    int providerChanges = 0;
};

// The Recorder is listening from the start, so the empty event list after a drain shows that a new
// listener is not sent the initial locale.
TEST(LocaleSettings, StartsInEnglishWithoutAnEvent) {
    LocaleSettings settings;
    Recorder recorder(settings);
    drainEvents();
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(settings.translations().meta().locale, AppLocale::en);
    EXPECT_EQ(recorder.provider.locale(), AppLocale::en);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(settings.translations().common.zld(), u"ZLD");
}

TEST(LocaleSettings, ASwitchBuildsOnceEmitsOnceAndReusesTheTree) {
    int builds = 0;
    LocaleSettings settings([&builds](AppLocale locale) {
        ++builds;
        return buildTranslations(locale);
    });
    Recorder recorder(settings);

    EXPECT_EQ(runTask(settings.setLocale(AppLocale::de)), AppLocale::de);
    drainEvents();
    EXPECT_EQ(settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(settings.translations().meta().locale, AppLocale::de);
    EXPECT_EQ(recorder.events, std::vector<AppLocale>{AppLocale::de});
    EXPECT_EQ(recorder.provider.locale(), AppLocale::de);
    EXPECT_EQ(recorder.providerChanges, 1);
    // Kept as an address, so that the later checks can tell the same tree from an equal one built
    // anew.
    const Translations* german = &settings.translations();

    runTask(settings.setLocale(AppLocale::de));  // already current: nothing happens
    runTask(settings.setLocale(AppLocale::fr));
    runTask(settings.setLocale(AppLocale::de));
    drainEvents();
    // Four switches were asked for, but only the first to de and the one to fr built anything. The
    // starting English tree did not go through the builder either, or the count would be 3.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(&settings.translations(), german);
    EXPECT_EQ(&recorder.provider.translations(), german);
    EXPECT_EQ(recorder.events,
              (std::vector<AppLocale>{AppLocale::de, AppLocale::fr, AppLocale::de}));
    // One change each for de, fr and de again; the repeated de in between added none.
    EXPECT_EQ(recorder.providerChanges, 3);
}

TEST(LocaleSettings, ASecondSwitchDuringTheLoadWaitsForIt) {
    ManualBuilds builds;
    LocaleSettings settings(builds.builder());
    Recorder recorder(settings);

    // QCoro tasks start running when called, so both switches have reached the pending build
    // before anything awaits them.
    QCoro::Task<AppLocale> first = settings.setLocale(AppLocale::ja);
    QCoro::Task<AppLocale> second = settings.setLocale(AppLocale::ja);
    drainEvents();
    // Neither is current before the texts exist.
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
    // The English tree stays in use during the load, so callers can read texts at any moment of a
    // switch.
    EXPECT_EQ(&settings.translations(), settings.cached(AppLocale::en).get());

    builds.finish(AppLocale::ja);
    // The second task is run first on purpose: whichever caller resumes first must already see the
    // new locale in place.
    EXPECT_EQ(runTask(std::move(second)), AppLocale::ja);
    EXPECT_EQ(settings.currentLocale(), AppLocale::ja);
    EXPECT_EQ(settings.translations().meta().locale, AppLocale::ja);
    EXPECT_EQ(runTask(std::move(first)), AppLocale::ja);
    drainEvents();
    // Both callers shared one build, and the second to resume found ja current and emitted nothing
    // more.
    EXPECT_EQ(builds.calls(AppLocale::ja), 1);
    EXPECT_EQ(recorder.events, std::vector<AppLocale>{AppLocale::ja});
    EXPECT_EQ(recorder.provider.locale(), AppLocale::ja);
    EXPECT_EQ(recorder.providerChanges, 1);
}

// Order of completion decides, not order of request: de is asked for first but finishes last, so
// the locale goes en, fr, de and stays at de.
TEST(LocaleSettings, OverlappingSwitchesEndWithTheOneThatCompletesLast) {
    ManualBuilds builds;
    LocaleSettings settings(builds.builder());
    Recorder recorder(settings);

    QCoro::Task<AppLocale> slow = settings.setLocale(AppLocale::de);
    QCoro::Task<AppLocale> fast = settings.setLocale(AppLocale::fr);
    builds.finish(AppLocale::fr);
    runTask(std::move(fast));
    EXPECT_EQ(settings.currentLocale(), AppLocale::fr);
    builds.finish(AppLocale::de);
    runTask(std::move(slow));
    drainEvents();
    EXPECT_EQ(settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(recorder.events, (std::vector<AppLocale>{AppLocale::fr, AppLocale::de}));
    EXPECT_EQ(recorder.provider.locale(), AppLocale::de);
}

TEST(LocaleSettings, AFailedSwitchChangesNothingAndALaterOneTriesAgain) {
    ManualBuilds builds;
    LocaleSettings settings(builds.builder());
    Recorder recorder(settings);

    QCoro::Task<AppLocale> failing = settings.setLocale(AppLocale::ru);
    // The switch has already called the builder by now, so the failure reaches the future it waits
    // on. Failing first would erase the completer and leave the switch waiting on a new one.
    builds.fail(AppLocale::ru);
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    drainEvents();
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(recorder.providerChanges, 0);
    // A failed build leaves no cache entry, which is what lets the next switch call the builder
    // again.
    EXPECT_EQ(settings.cached(AppLocale::ru), nullptr);

    QCoro::Task<AppLocale> retry = settings.setLocale(AppLocale::ru);
    builds.finish(AppLocale::ru);
    EXPECT_EQ(runTask(std::move(retry)), AppLocale::ru);
    // One call for the failed build and one for the retry.
    EXPECT_EQ(builds.calls(AppLocale::ru), 2);
    EXPECT_EQ(settings.currentLocale(), AppLocale::ru);
}

// This provider missed the switch to sv, so it has to take its tree from the settings at
// construction rather than wait for a change.
TEST(LocaleSettings, AProviderCreatedLaterStartsWithTheCurrentTree) {
    LocaleSettings settings;
    runTask(settings.setLocale(AppLocale::sv));
    TranslationProvider provider(settings);
    EXPECT_EQ(provider.locale(), AppLocale::sv);
    EXPECT_EQ(provider.qLocale().language(), QLocale::Swedish);
}

TEST(Translations, BuildingAnotherLanguageWaitsForItsUnit) {
    // Holds only while the Korean unit is not loaded in this process. The last check shows that a
    // loaded unit stays usable, so a test that builds Korean earlier in the same run would break
    // this one.
    EXPECT_THROW(buildTranslationsSync(AppLocale::ko), core::StateError);
    EXPECT_EQ(buildTranslationsSync(AppLocale::en)->locale(), AppLocale::en);
    const TranslationsPtr korean = runTask(buildTranslations(AppLocale::ko));
    EXPECT_EQ(korean->locale(), AppLocale::ko);
    EXPECT_EQ(buildTranslationsSync(AppLocale::ko)->locale(), AppLocale::ko);
}

TEST(AppLocale, TagsNamesAndToolkitLocales) {
    EXPECT_EQ(allAppLocales().size(), 19u);
    EXPECT_EQ(languageTag(AppLocale::zhHant), u"zh-Hant");
    EXPECT_EQ(languageTag(AppLocale::zhHans), u"zh-Hans");
    EXPECT_EQ(languageTag(AppLocale::icelandic), u"is");
    EXPECT_EQ(appLocaleName(AppLocale::icelandic), u"AppLocale.icelandic");
    EXPECT_EQ(appLocaleName(AppLocale::en), u"AppLocale.en");
    // Each tag must lead back to its own locale, so two locales can't share one. A tag has at most
    // one hyphen: "zh-Hant" has one, "is" has none.
    for (const AppLocale locale : allAppLocales()) {
        EXPECT_LE(languageTag(locale).count(u'-'), 1);
        EXPECT_EQ(appLocaleFromTag(languageTag(locale)), locale);
    }
    // Chinese exists here only with a script, so the bare language matches neither zhHans nor
    // zhHant.
    EXPECT_FALSE(appLocaleFromTag(u"zh"));
    const QList<QLocale> supported = AppLocaleUtils::instance().supportedLocales();
    // ASSERT rather than EXPECT, because front() and back() below need a list that isn't empty.
    ASSERT_EQ(supported.size(), 19);
    EXPECT_EQ(supported.front().language(), QLocale::English);
    EXPECT_EQ(supported.back().language(), QLocale::Chinese);
    EXPECT_EQ(supported.back().script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(AppLocaleUtils::instance().baseLocale(), AppLocale::en);
}

}  // namespace
}  // namespace pm::app::i18n
