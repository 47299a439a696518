#include "app/i18n/locale_settings.h"

#include <QMetaObject>

#include <algorithm>

namespace pm::app::i18n {

LocaleSettings& LocaleSettings::instance() {
    static LocaleSettings settings;
    return settings;
}

LocaleSettings::LocaleSettings(Builder builder) : builder_(std::move(builder)) {
    cache_[index(AppLocale::en)] = buildTranslationsSync(AppLocale::en);
}

LocaleSettings::~LocaleSettings() {
    for (TranslationProvider* provider : providers_)
        provider->settings_ = nullptr;
}

const Translations& LocaleSettings::translations() const {
    const TranslationsPtr& current = cache_[index(current_)];
    return current ? *current : *cache_[index(AppLocale::en)];
}

QCoro::Task<void> LocaleSettings::load(AppLocale locale) {
    if (cache_[index(locale)])
        co_return;
    // A second caller waits for the build already under way, so that it does not make the
    // locale current while its tree is still missing.
    std::optional<core::SharedTask<TranslationsPtr>>& pending = loading_[index(locale)];
    if (!pending)
        pending = core::SharedTask<TranslationsPtr>(builder_(locale));
    const core::SharedTask<TranslationsPtr> build = *pending;
    const core::LifeGuard guard = life_.guard();
    TranslationsPtr tree;
    try {
        tree = co_await build;
    } catch (...) {
        if (guard && loading_[index(locale)] && *loading_[index(locale)] == build)
            loading_[index(locale)].reset();
        throw;
    }
    if (!guard)
        throw core::StateError("the locale settings were destroyed during a switch");
    if (!cache_[index(locale)])
        cache_[index(locale)] = std::move(tree);
    if (loading_[index(locale)] && *loading_[index(locale)] == build)
        loading_[index(locale)].reset();
}

QCoro::Task<AppLocale> LocaleSettings::setLocale(AppLocale locale) {
    const core::LifeGuard guard = life_.guard();
    co_await load(locale);
    if (!guard)
        co_return locale;
    if (locale != current_) {
        current_ = locale;
        changes_.add(locale);
    }
    // Each provider hands the new tree down on a later turn of the event loop, never inside
    // this call: the views it updates may hold the control whose signal asked for the switch,
    // and the caller (the language service) still has the formatter to switch before they read
    // it.
    for (TranslationProvider* provider : providers_)
        provider->updateLater(locale);
    co_return locale;
}

void LocaleSettings::attach(TranslationProvider* provider) {
    providers_.push_back(provider);
}

void LocaleSettings::detach(TranslationProvider* provider) {
    std::erase(providers_, provider);
}

const Translations& t() {
    return LocaleSettings::instance().translations();
}

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : ChangeNotifier(parent), settings_(&settings) {
    const TranslationsPtr& current =
        settings.cache_[LocaleSettings::index(settings.currentLocale())];
    tree_ = current ? current : settings.cache_[LocaleSettings::index(AppLocale::en)];
    settings.attach(this);
}

TranslationProvider::~TranslationProvider() {
    if (settings_)
        settings_->detach(this);
}

void TranslationProvider::updateLater(AppLocale locale) {
    QMetaObject::invokeMethod(
        this, [this, locale] { update(locale); }, Qt::QueuedConnection);
}

void TranslationProvider::update(AppLocale locale) {
    if (!settings_)
        return;
    TranslationsPtr tree = settings_->cached(locale);
    if (!tree || tree == tree_)
        return;
    tree_ = std::move(tree);
    notifyListeners();
}

}  // namespace pm::app::i18n
