#pragma once

class QWidget;

namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::phone {

// Whether the phone views around `widget` animate: the setting of the phone shell above it, the
// desktop's outside a shell. Small views (tabs, sheets, fields) find it here without depending on
// the shell that holds them.
platform::AnimationSetting& phoneAnimations(const QWidget* widget);

// Marks `shell` as the holder of the setting for the views below it; the setting outlives it.
void holdPhoneAnimations(QWidget& shell, platform::AnimationSetting& animations);

}  // namespace pm::app::phone
