/*
 * Holds the terminal's look in a few fields and keeps two stores in step with them: the device's
 * preferences, read at start, and a followed preferences document, which overrides them once it is
 * loaded and has content. The setters change a field and end in changed(), which carries the new
 * values outward; adopt() brings the document's values in and on to the device. Stored modes,
 * sizes and theme ids are checked on the way in, so a bad one gives way to a fallback. A preview
 * is held apart from the saved fields and takes no part in saving.
 */
#include "app/settings/appearance.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/trader_prefs.h"
#include "core/log.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

#include <array>
#include <utility>

namespace pm::app::shell {

namespace {

// These texts are the stored form of a mode, in the device keys and in the document. Changing one
// makes values already saved under it unreadable, and load() then falls back to dark.
constexpr std::array<std::pair<ThemeMode, const char*>, 3> kModeNames{{
    {ThemeMode::system, "system"},
    {ThemeMode::light, "light"},
    {ThemeMode::dark, "dark"},
}};

// Only the name is saved. A scale can therefore be tuned without touching stored data, while a
// renamed row loses the choice of whoever saved it.
struct TextSizeRow {
    TextSize size;
    const char* name;
    double scale;
};
constexpr std::array<TextSizeRow, 4> kTextSizes{{
    {TextSize::small, "small", 0.9},
    {TextSize::standard, "standard", 1.0},
    {TextSize::large, "large", 1.12},
    {TextSize::larger, "larger", 1.25},
}};

// The theme pair of the legacy single look.
struct ThemePair {
    QString dark;
    QString light;
};

// A missing look and an unknown one both give none. The pair only supplies fallbacks: a valid
// theme id stored beside the look still wins.
std::optional<ThemePair> legacyPair(const std::optional<QString>& look) {
    if (look == u"ink") {
        return ThemePair{Appearance::kDefaultDarkTheme, Appearance::kDefaultLightTheme};
    }
    if (look == u"classic") {
        return ThemePair{QStringLiteral("classic-dark"), QStringLiteral("classic-light")};
    }
    return std::nullopt;
}

// A value that is there but is no string, such as a number, reads the same as a missing key, so
// one bad entry costs only its own setting.
std::optional<QString> textOf(const core::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<ThemeMode> modeFrom(const std::optional<QString>& name) {
    return name ? themeModeFromName(*name) : std::nullopt;
}

std::optional<TextSize> textSizeFrom(const std::optional<QString>& name) {
    return name ? textSizeFromName(*name) : std::nullopt;
}

// The mask drops the alpha byte and the width of 6 keeps leading zeros: 0xFF00A1FF becomes
// 0x00A1FF and then "#00a1ff". Without the padding it would be the four-digit "#a1ff".
QString colourText(std::uint32_t argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

void logSaveFailure(const std::exception& error) {
    core::logDebug(QStringLiteral("appearance: saving failed: ") + QString::fromUtf8(error.what()));
}

}  // namespace

QString themeModeName(ThemeMode mode) {
    for (const auto& [value, name] : kModeNames) {
        if (value == mode) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

// The match is exact and case-sensitive, so "Dark" gives none.
std::optional<ThemeMode> themeModeFromName(const QString& name) {
    for (const auto& [value, text] : kModeNames) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

double textScale(TextSize size) {
    for (const TextSizeRow& row : kTextSizes) {
        if (row.size == size) {
            return row.scale;
        }
    }
    return 1.0;
}

QString textSizeName(TextSize size) {
    for (const TextSizeRow& row : kTextSizes) {
        if (row.size == size) {
            return QString::fromLatin1(row.name);
        }
    }
    return {};
}

std::optional<TextSize> textSizeFromName(const QString& name) {
    for (const TextSizeRow& row : kTextSizes) {
        if (name == QLatin1String(row.name)) {
            return row.size;
        }
    }
    return std::nullopt;
}

// The switch has no default, so a compiler with switch warnings on can point out a new size that
// has no label. The return after it serves values outside the enum.
QString textSizeLabel(TextSize size) {
    const auto& texts = i18n::t().appearance.textSize;
    switch (size) {
        case TextSize::small:
            return texts.small();
        case TextSize::standard:
            return texts.standard();
        case TextSize::large:
            return texts.large();
        case TextSize::larger:
            return texts.larger();
    }
    return {};
}

// The first call dereferences the platform's preferences pointer, so the platform services must
// hold a store by then.
Appearance& Appearance::instance() {
    // Kept for the life of the process: never destroyed.
    static Appearance* const appearance =
        new Appearance(Services{.preferences = *platform::PlatformServices::instance().preferences,
                                .themes = processThemes()});
    return *appearance;
}

Appearance::Appearance(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(services) {}

Appearance::~Appearance() = default;

QCoro::Task<void> Appearance::load() {
    // Read before the themes because it decides their fallbacks. With "classic" stored and no dark
    // theme key, the dark theme becomes "classic-dark" instead of the default.
    const std::optional<ThemePair> legacy = legacyPair(storedText(kLegacyLookKey));
    mode_ = modeFrom(storedText(kModeKey)).value_or(ThemeMode::dark);
    darkTheme_ = checkedTheme(storedText(kDarkThemeKey), Brightness::dark,
                              legacy ? legacy->dark : kDefaultDarkTheme);
    lightTheme_ = checkedTheme(storedText(kLightThemeKey), Brightness::light,
                               legacy ? legacy->light : kDefaultLightTheme);
    fontId_ = storedText(kFontKey).value_or(kDefaultFont);
    textSize_ = textSizeFrom(storedText(kTextSizeKey)).value_or(kDefaultTextSize);

    platform::PreferencesStore& store = services_.preferences;
    try {
        // Nothing in this class reads or writes this key; each start just clears it.
        store.remove(kBrandLogosKey);
        // Starts as true so that the catch below can leave it alone: only a plain "no" from
        // containsKey() rules the migration out.
        bool hasLegacyLook = true;
        try {
            hasLegacyLook = store.containsKey(kLegacyLookKey);
        } catch (const platform::PreferenceTypeError&) {
            // present but unreadable: migrated (and removed) like a readable one
        }
        if (hasLegacyLook) {
            // The new keys are written before the old one goes. If a write throws, the legacy look
            // is still there and the next start migrates again.
            saveDeviceKeys();
            store.remove(kLegacyLookKey);
        } else if (const QString record = launchRecord(); storedText(kBootKey) != record) {
            // The theme colours in the record can change while the saved ids stay the same, so it
            // is compared on each start and written only when it differs. The migration above
            // needs no such step, since saveDeviceKeys() writes the record too.
            store.setString(kBootKey, record);
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);  // the start goes on with the values read
    }
    notifyListeners();
    co_return;
}

// There is no check for an unchanged value: setting the current mode again still notifies and
// saves.
QCoro::Task<void> Appearance::setMode(ThemeMode mode) {
    mode_ = mode;
    changed();
    co_return;
}

// The theme's own brightness picks the slot for the id, and the other slot keeps its theme. The
// preview is dropped before changed() runs, so listeners called from there already see the saved
// choice.
QCoro::Task<void> Appearance::setTheme(QString id) {
    const std::optional<ThemeInfo> theme = services_.themes.byId(id);
    if (!theme) {
        co_return;
    }
    previewId_.reset();
    if (theme->brightness == Brightness::light) {
        lightTheme_ = id;
        if (mode_ == ThemeMode::dark) {
            mode_ = ThemeMode::light;
        }
    } else {
        darkTheme_ = id;
        if (mode_ == ThemeMode::light) {
            mode_ = ThemeMode::dark;
        }
    }
    changed();
}

// Unlike a theme id, the font id is checked against nothing here and is stored as given.
QCoro::Task<void> Appearance::setFontId(QString id) {
    fontId_ = std::move(id);
    changed();
    co_return;
}

QCoro::Task<void> Appearance::setTextSize(TextSize size) {
    textSize_ = size;
    changed();
    co_return;
}

// An unknown id leaves next empty, so it takes the same path as no id. Asking for the preview
// already shown notifies nobody.
void Appearance::previewTheme(std::optional<QString> id) {
    std::optional<QString> next;
    if (id && services_.themes.byId(*id)) {
        next = std::move(id);
    }
    if (next != previewId_) {
        previewId_ = std::move(next);
        notifyListeners();
    }
}

// Without a preview the result can be system, which is passed on unresolved.
ThemeMode Appearance::shownMode() const {
    if (previewId_) {
        if (const std::optional<ThemeInfo> theme = services_.themes.byId(*previewId_)) {
            return theme->brightness == Brightness::light ? ThemeMode::light : ThemeMode::dark;
        }
    }
    return mode_;
}

// While a light theme is previewed, asking for dark still gives the saved dark theme.
QString Appearance::themeIdFor(Brightness brightness) const {
    if (previewId_) {
        const std::optional<ThemeInfo> theme = services_.themes.byId(*previewId_);
        if (theme && theme->brightness == brightness) {
            return *previewId_;
        }
    }
    return brightness == Brightness::dark ? darkTheme_ : lightTheme_;
}

// Following the same document twice must not add a second listener. followed_ is set before
// adopt(), which reads it, and the direct call picks up a document that was loaded earlier. The
// document is not owned and must live as long as it is followed.
void Appearance::follow(TraderPrefs& prefs) {
    if (followed_ == &prefs) {
        return;
    }
    followListener_ = prefs.addListener([this] { adopt(); });
    followed_ = &prefs;
    adopt();
}

// Built from the saved fields, never from the preview. Both themes' colours go in, because system
// mode can end up showing either. An id without a theme gets the colours of a default ThemeInfo.
// load() compares the record as text, so a change of its keys or format leads to one rewrite at
// the next start.
QString Appearance::launchRecord() const {
    const auto colours = [this](const QString& id) {
        const ThemeInfo theme = services_.themes.byId(id).value_or(ThemeInfo{});
        core::Json pair = core::Json::object();
        pair["bg"] = colourText(theme.chartBackground).toStdString();
        pair["fg"] = colourText(theme.chromeText).toStdString();
        return pair;
    };
    core::Json record = core::Json::object();
    record["mode"] = themeModeName(mode_).toStdString();
    record["dark"] = colours(darkTheme_);
    record["light"] = colours(lightTheme_);
    return core::writeJsonQString(record);
}

// The fields are filled by position and three neighbours are strings, so swapping two of them
// would still compile.
Appearance::Values Appearance::values() const {
    return Values{mode_, darkTheme_, lightTheme_, fontId_, textSize_};
}

// Sets the fields only. Notifying and saving are left to the caller, and a running preview stays.
void Appearance::takeOver(const Values& values) {
    mode_ = values.mode;
    darkTheme_ = values.darkTheme;
    lightTheme_ = values.lightTheme;
    fontId_ = values.fontId;
    textSize_ = values.textSize;
}

// The id must be known and have the right brightness: a light theme's id stored under the dark key
// gives the fallback. The fallback itself is returned unchecked.
QString Appearance::checkedTheme(const std::optional<QString>& id, Brightness brightness,
                                 const QString& fallback) const {
    if (id) {
        const std::optional<ThemeInfo> theme = services_.themes.byId(*id);
        if (theme && theme->brightness == brightness) {
            return *id;
        }
    }
    return fallback;
}

std::optional<QString> Appearance::storedText(const QString& key) const {
    try {
        return services_.preferences.getString(key);
    } catch (const platform::PreferenceTypeError&) {
        return std::nullopt;  // another kind of value reads as missing
    }
}

// The keys must match those adopt() reads. The old "look" is not among them, so putting this
// section is what retires it.
core::Json Appearance::section() const {
    core::Json section = core::Json::object();
    section["mode"] = themeModeName(mode_).toStdString();
    section["darkTheme"] = darkTheme_.toStdString();
    section["lightTheme"] = lightTheme_.toStdString();
    section["font"] = fontId_.toStdString();
    section["textSize"] = textSizeName(textSize_).toStdString();
    return section;
}

// A throw midway skips the writes after it. The launch record comes last, after the values it is
// built from.
void Appearance::saveDeviceKeys() {
    platform::PreferencesStore& store = services_.preferences;
    store.setString(kModeKey, themeModeName(mode_));
    store.setString(kDarkThemeKey, darkTheme_);
    store.setString(kLightThemeKey, lightTheme_);
    store.setString(kFontKey, fontId_);
    store.setString(kTextSizeKey, textSizeName(textSize_));
    store.setString(kBootKey, launchRecord());
}

// The device save comes last because it may throw; by then the listeners and the document already
// have the change. Should the put lead back into adopt(), the section equals the fields and
// nothing more is written.
void Appearance::changed() {
    notifyListeners();
    if (followed_ != nullptr) {
        followed_->put(kSection, section());
    }
    saveDeviceKeys();
}

// Missing or unreadable entries keep the current value, so a section holding only a light mode
// changes the mode and nothing else.
void Appearance::adopt() {
    if (followed_ == nullptr || !followed_->isLoaded()) {
        return;
    }
    const core::Json stored = followed_->map(kSection);
    if (stored.empty()) {
        followed_->put(kSection, section());  // the device seeds the server
        return;
    }
    // With an old look in the section, a missing theme falls back to that look's theme and not to
    // the one now in use.
    const std::optional<ThemePair> legacy = legacyPair(textOf(stored, "look"));
    const Values next{
        .mode = modeFrom(textOf(stored, "mode")).value_or(mode_),
        .darkTheme = checkedTheme(textOf(stored, "darkTheme"), Brightness::dark,
                                  legacy ? legacy->dark : darkTheme_),
        .lightTheme = checkedTheme(textOf(stored, "lightTheme"), Brightness::light,
                                   legacy ? legacy->light : lightTheme_),
        .fontId = textOf(stored, "font").value_or(fontId_),
        .textSize = textSizeFrom(textOf(stored, "textSize")).value_or(textSize_),
    };
    // Has to be worked out before takeOver(), after which the two sides would be equal.
    const bool differs = next != values();
    takeOver(next);
    if (stored.contains("look")) {
        followed_->put(kSection, section());  // rewritten without the legacy key
    }
    // Only a real difference reaches the listeners and the device. A failed save is logged here,
    // as the call can come from a document change where no one waits for the result.
    if (differs) {
        notifyListeners();
        try {
            saveDeviceKeys();
        } catch (const std::exception& error) {
            logSaveFailure(error);
        }
    }
}

}  // namespace pm::app::shell
