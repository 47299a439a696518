#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

#include "app/settings/theme_source.h"
#include "core/json.h"
#include "core/observable.h"

namespace pm::platform {
class PreferencesStore;
}

namespace pm::app::shell {

class TraderPrefs;

enum class ThemeMode { system, light, dark };

// "system", "light", "dark"; none for any other text.
QString themeModeName(ThemeMode mode);
std::optional<ThemeMode> themeModeFromName(const QString& name);

enum class TextSize { small, standard, large, larger };

// The window's text scale factor: 0.9, 1.0, 1.12, 1.25.
double textScale(TextSize size);
// "small", "standard", "large", "larger"; none for any other text.
QString textSizeName(TextSize size);
std::optional<TextSize> textSizeFromName(const QString& name);
// The label in the current language.
QString textSizeLabel(TextSize size);

// How the terminal looks: the theme mode, the theme of each brightness, the interface font and
// the text size, plus a theme previewed in the picker (never saved). Kept on the device, so the
// first frame after a start looks right, and in the trader's preferences document (section
// "appearance"), which wins once it has arrived; a device without that section seeds it.
class Appearance : public core::ChangeNotifier {
  public:
    static inline const QString kModeKey = QStringLiteral("pm.themeMode");
    static inline const QString kDarkThemeKey = QStringLiteral("pm.darkTheme");
    static inline const QString kLightThemeKey = QStringLiteral("pm.lightTheme");
    static inline const QString kFontKey = QStringLiteral("pm.font");
    // The text size of a trader who never chose one.
    static constexpr TextSize kDefaultTextSize = TextSize::large;
    static inline const QString kTextSizeKey = QStringLiteral("pm.textSize");
    static inline const QString kBootKey = QStringLiteral("pm.boot");
    static inline const QString kLegacyLookKey = QStringLiteral("pm.look");
    static inline const QString kBrandLogosKey = QStringLiteral("pm.brandLogos");
    static inline const QString kSection = QStringLiteral("appearance");

    static inline const QString kDefaultDarkTheme = QStringLiteral("plovermint-dark");
    static inline const QString kDefaultLightTheme = QStringLiteral("plovermint-light");
    static inline const QString kDefaultFont = QStringLiteral("figtree");

    struct Services {
        platform::PreferencesStore& preferences;
        // The ids it accepts; the process's appearance reads the process's themes.
        const ThemeSource& themes = builtInThemes();
    };

    // Over the platform's preferences store; made on first use.
    static Appearance& instance();

    explicit Appearance(Services services, QObject* parent = nullptr);
    ~Appearance() override;

    // At start-up: the device's values, the legacy look migrated, the launch record brought up
    // to date. A device store that cannot be written is logged and does not stop the start.
    QCoro::Task<void> load();

    // Each changes its value, notifies, puts the section into the followed document and saves
    // the device keys. A device store failure reaches the caller.
    QCoro::Task<void> setMode(ThemeMode mode);
    // An id of no known theme changes nothing. Ends the preview; a light theme turns a dark mode
    // light and a dark theme a light mode dark (a system mode stays).
    QCoro::Task<void> setTheme(QString id);
    QCoro::Task<void> setFontId(QString id);
    QCoro::Task<void> setTextSize(TextSize size);

    // Shows a theme without saving it; an unknown id (or none) ends the preview.
    void previewTheme(std::optional<QString> id);
    // The mode on screen: the previewed theme's brightness while a preview is on, else the mode.
    ThemeMode shownMode() const;
    // The theme in use for a brightness: the previewed one when it has that brightness.
    QString themeIdFor(Brightness brightness) const;

    // Follows a trader-preferences document from now on: every change of it is adopted.
    void follow(TraderPrefs& prefs);

    ThemeMode mode() const { return mode_; }
    const QString& darkTheme() const { return darkTheme_; }
    const QString& lightTheme() const { return lightTheme_; }
    const QString& fontId() const { return fontId_; }
    TextSize textSize() const { return textSize_; }
    const std::optional<QString>& previewId() const { return previewId_; }
    TraderPrefs* followed() const { return followed_; }
    // The themes the appearance checks ids against.
    const ThemeSource& themes() const { return services_.themes; }

    // The launch record of the saved values, as stored under "pm.boot".
    QString launchRecord() const;

  private:
    struct Values {
        ThemeMode mode;
        QString darkTheme;
        QString lightTheme;
        QString fontId;
        TextSize textSize;
        bool operator==(const Values&) const = default;
    };

    Values values() const;
    void takeOver(const Values& values);
    QString checkedTheme(const std::optional<QString>& id, Brightness brightness,
                         const QString& fallback) const;
    std::optional<QString> storedText(const QString& key) const;
    core::Json section() const;
    void saveDeviceKeys();
    void changed();
    void adopt();

    Services services_;
    ThemeMode mode_ = ThemeMode::dark;
    QString darkTheme_ = kDefaultDarkTheme;
    QString lightTheme_ = kDefaultLightTheme;
    QString fontId_ = kDefaultFont;
    TextSize textSize_ = kDefaultTextSize;
    std::optional<QString> previewId_;
    TraderPrefs* followed_ = nullptr;
    core::ListenerList<>::Handle followListener_;
};

}  // namespace pm::app::shell
