#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

#include "app/settings/theme_source.h"
#include "core/observable.h"

namespace pm::app::shell {

class Appearance;

// The platform's light or dark preference, which the "system" theme mode follows. Qt 6.4 has
// no colour-scheme hint, so the desktop one reads the XDG desktop portal's "color-scheme"
// setting over D-Bus and follows its changes; where the portal is missing or states no
// preference, the lightness of the application palette's window colour decides (the program
// applies its own palettes to its windows, never to the application, so that palette stays
// the platform's). Notifies when the answer may have changed.
class SystemBrightness : public core::ChangeNotifier {
  public:
    using core::ChangeNotifier::ChangeNotifier;

    // The desktop's, made on first use (after the application exists), unless a test
    // installed another with ScopedSystemBrightness.
    static SystemBrightness& instance();

    virtual Brightness current() const = 0;
};

// The desktop portal, else the palette.
class DesktopBrightness final : public SystemBrightness {
    Q_OBJECT

  public:
    explicit DesktopBrightness(QObject* parent = nullptr);
    ~DesktopBrightness() override;

    Brightness current() const override;
    // The portal's preference as last read: none while unread, missing or "no preference".
    std::optional<Brightness> portalPreference() const { return portal_; }

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, anything else none.
    static std::optional<Brightness> fromColorScheme(std::uint32_t value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void readPortal();
    void adopt(std::optional<Brightness> preference);

    std::optional<Brightness> portal_;
};

// For tests: a brightness set by hand.
class FixedBrightness final : public SystemBrightness {
  public:
    explicit FixedBrightness(Brightness brightness = Brightness::light) : value_(brightness) {}
    Brightness current() const override { return value_; }
    void set(Brightness brightness) {
        if (brightness != value_) {
            value_ = brightness;
            notifyListeners();
        }
    }

  private:
    Brightness value_;
};

// Makes `brightness` the instance() while it lives, then restores the previous one.
class ScopedSystemBrightness {
  public:
    explicit ScopedSystemBrightness(SystemBrightness& brightness);
    ~ScopedSystemBrightness();
    ScopedSystemBrightness(const ScopedSystemBrightness&) = delete;
    ScopedSystemBrightness& operator=(const ScopedSystemBrightness&) = delete;

  private:
    SystemBrightness* previous_;
};

// The brightness on screen: dark and light modes give theirs, the system mode the platform's
// at the moment of the call.
Brightness shownBrightness(const Appearance& appearance);
Brightness shownBrightness(const Appearance& appearance, const SystemBrightness& platform);

}  // namespace pm::app::shell
