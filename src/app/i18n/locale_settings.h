#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/translations.h"
#include "app/i18n/translations_loader.h"

#include "core/life_token.h"
#include "core/observable.h"
#include "core/shared_task.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pm::app::i18n {

class TranslationProvider;

// The process-wide language state: the current locale, the text tree of every locale built so
// far (English from the start; a tree is built once and kept), the loads under way and the
// stream of locale changes.
class LocaleSettings {
  public:
    using Builder = std::function<QCoro::Task<TranslationsPtr>(AppLocale)>;

    static LocaleSettings& instance();

    // builder: how a locale's tree is made (buildTranslations in the program).
    explicit LocaleSettings(Builder builder = buildTranslations);
    LocaleSettings(const LocaleSettings&) = delete;
    LocaleSettings& operator=(const LocaleSettings&) = delete;
    ~LocaleSettings();

    AppLocale currentLocale() const { return current_; }

    // Completes with `locale` once it is current: first its tree is built (or the build already
    // under way is awaited), then it becomes current and the stream emits it, if it was not
    // current already. A failed build changes nothing and completes with the error.
    QCoro::Task<AppLocale> setLocale(AppLocale locale);

    // The new current locale after each change; no initial event.
    core::Stream<AppLocale> localeStream() const { return changes_.stream(); }

    // The current locale's tree; English while the current locale has none.
    const Translations& translations() const;
    // The tree of a locale built so far, or nullptr.
    TranslationsPtr cached(AppLocale locale) const { return cache_[index(locale)]; }

  private:
    friend class TranslationProvider;

    static std::size_t index(AppLocale locale) { return static_cast<std::size_t>(locale); }
    QCoro::Task<void> load(AppLocale locale);
    void attach(TranslationProvider* provider);
    void detach(TranslationProvider* provider);

    Builder builder_;
    AppLocale current_ = AppLocale::en;
    std::array<TranslationsPtr, kAppLocaleCount> cache_;
    std::array<std::optional<core::SharedTask<TranslationsPtr>>, kAppLocaleCount> loading_;
    core::StreamController<AppLocale> changes_{core::StreamControllerOptions{.broadcast = true}};
    std::vector<TranslationProvider*> providers_;
    core::LifeToken life_;
};

// The texts of code without a view: LocaleSettings::instance().translations().
const Translations& t();

// Hands the current texts to the views below it. Views read translations() and rebuild on
// changed(), which is emitted only when the tree handed down is a different object, on the turn
// of the event loop after the switch (never inside the call that made it).
class TranslationProvider : public core::ChangeNotifier {
    Q_OBJECT

  public:
    explicit TranslationProvider(LocaleSettings& settings = LocaleSettings::instance(),
                                 QObject* parent = nullptr);
    ~TranslationProvider() override;

    const Translations& translations() const { return *tree_; }
    AppLocale locale() const { return tree_->locale(); }
    QLocale qLocale() const { return toQLocale(locale()); }

  private:
    friend class LocaleSettings;
    void updateLater(AppLocale locale);
    void update(AppLocale locale);

    LocaleSettings* settings_;
    TranslationsPtr tree_;
};

}  // namespace pm::app::i18n
