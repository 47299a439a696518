#include "app/phone/phone_animations.h"

#include <QVariant>
#include <QWidget>

#include "platform/animation_setting.h"

namespace pm::app::phone {
namespace {

constexpr char kAnimationsProperty[] = "pm_phone_animations";

}  // namespace

platform::AnimationSetting& phoneAnimations(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant held = at->property(kAnimationsProperty);
        if (held.isValid()) {
            return *static_cast<platform::AnimationSetting*>(held.value<void*>());
        }
    }
    return platform::AnimationSetting::desktop();
}

void holdPhoneAnimations(QWidget& shell, platform::AnimationSetting& animations) {
    shell.setProperty(kAnimationsProperty, QVariant::fromValue(static_cast<void*>(&animations)));
}

}  // namespace pm::app::phone
