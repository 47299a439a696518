#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

#include "core/observable.h"

namespace pm::platform {

// Whether the desktop lets views animate. Notifies when the answer may have changed.
class AnimationSetting : public core::ChangeNotifier {
  public:
    using core::ChangeNotifier::ChangeNotifier;

    // The desktop's, made on first use (after the application exists).
    static AnimationSetting& desktop();

    virtual bool enabled() const = 0;
};

// The XDG desktop portal's "enable-animations" of "org.gnome.desktop.interface", followed over
// D-Bus; without a portal or that setting, animations run.
class PortalAnimationSetting final : public AnimationSetting {
    Q_OBJECT

  public:
    explicit PortalAnimationSetting(QObject* parent = nullptr);

    bool enabled() const override { return portal_.value_or(true); }

    // The setting's value as the portal sends it (a flag, possibly wrapped), or none.
    static std::optional<bool> fromPortalValue(const QVariant& value);

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void adopt(std::optional<bool> value);

    std::optional<bool> portal_;
};

// For tests: a setting changed by hand.
class FakeAnimationSetting final : public AnimationSetting {
  public:
    explicit FakeAnimationSetting(bool enabled = true) : enabled_(enabled) {}
    bool enabled() const override { return enabled_; }
    void set(bool enabled) {
        if (enabled != enabled_) {
            enabled_ = enabled;
            notifyListeners();
        }
    }

  private:
    bool enabled_;
};

}  // namespace pm::platform
