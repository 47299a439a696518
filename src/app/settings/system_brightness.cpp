/*
 * Answers whether the platform is light or dark from two sources: the portal's setting, kept in
 * portal_, and the application palette whenever portal_ is empty. The constructor installs the
 * palette filter and, with a session bus, subscribes to the portal and then asks it for the
 * present value. The reply and later change signals both pass through unwrapped() and
 * fromColorScheme() to adopt(), which alone writes portal_. Until a value arrives, current()
 * answers from the palette.
 */
#include "app/settings/system_brightness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

#include "app/settings/appearance.h"

namespace pm::app::shell {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// Returned by reference so that ScopedSystemBrightness can both save and replace the pointer. Null
// means none is installed, and instance() turns to the desktop's.
SystemBrightness*& installed() {
    static SystemBrightness* brightness = nullptr;
    return brightness;
}

// The portal wraps the value in one or two variants (Read answers a variant of the variant).
std::optional<std::uint32_t> unwrapped(QVariant value) {
    // Peels at most three layers and stops at the first value that is not a variant: a variant of
    // a variant of 1 is peeled twice and gives 1. A text such as "dark" fails toUInt() and gives
    // none rather than 0.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

Brightness paletteBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Exactly 0.5 counts as light. A window colour of 202020 has a lightness of about 0.13 and is
    // dark.
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

}  // namespace

SystemBrightness& SystemBrightness::instance() {
    if (SystemBrightness* brightness = installed()) {
        return *brightness;
    }
    static DesktopBrightness* desktop = new DesktopBrightness(QCoreApplication::instance());
    return *desktop;
}

DesktopBrightness::DesktopBrightness(QObject* parent) : SystemBrightness(parent) {
    // Installed before the bus check, so palette changes are followed even without a session bus.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Subscribed before the first read, so a change made while that read is under way is not
    // missed. SLOT matches by the text of the signature at run time, so a change to the slot's
    // parameters must be repeated here.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal();
}

DesktopBrightness::~DesktopBrightness() = default;

std::optional<Brightness> DesktopBrightness::fromColorScheme(std::uint32_t value) {
    switch (value) {
        case 1:
            return Brightness::dark;
        case 2:
            return Brightness::light;
        default:
            return std::nullopt;
    }
}

Brightness DesktopBrightness::current() const {
    return portal_.value_or(paletteBrightness());
}

void DesktopBrightness::readPortal() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    call << kAppearanceGroup << kColorSchemeKey;
    // Asynchronous, so a missing or slow portal never holds up the first frame.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                // An error reply, which includes the timeout after 2000 ms, returns without
                // adopt(), so a preference that a signal has already delivered stays.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    return;
                }
                const std::optional<std::uint32_t> value = unwrapped(reply.arguments().first());
                adopt(value ? fromColorScheme(*value) : std::nullopt);
            });
}

void DesktopBrightness::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    if (group != kAppearanceGroup || key != kColorSchemeKey) {
        return;
    }
    const std::optional<std::uint32_t> number = unwrapped(value.variant());
    adopt(number ? fromColorScheme(*number) : std::nullopt);
}

void DesktopBrightness::adopt(std::optional<Brightness> preference) {
    // The answers are compared, not portal_: over a dark palette, going from none to dark stores
    // the preference but tells nobody, while going from none to light notifies.
    const Brightness before = current();
    portal_ = preference;
    if (current() != before) {
        notifyListeners();
    }
}

bool DesktopBrightness::eventFilter(QObject* watched, QEvent* event) {
    // With a portal preference the palette has no say in current(), so its changes are passed
    // over.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange && !portal_) {
        notifyListeners();
    }
    return SystemBrightness::eventFilter(watched, event);
}

// Keeps only the address, so `brightness` must outlive the scope. Nested scopes must end in
// reverse order, because each puts back the pointer it found.
ScopedSystemBrightness::ScopedSystemBrightness(SystemBrightness& brightness)
    : previous_(installed()) {
    installed() = &brightness;
}

ScopedSystemBrightness::~ScopedSystemBrightness() {
    installed() = previous_;
}

Brightness shownBrightness(const Appearance& appearance) {
    // Calls instance() even when the mode is dark or light, so this can create the desktop source;
    // the overload with a platform parameter does not.
    return shownBrightness(appearance, SystemBrightness::instance());
}

Brightness shownBrightness(const Appearance& appearance, const SystemBrightness& platform) {
    switch (appearance.shownMode()) {
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::system:
            break;
    }
    return platform.current();
}

}  // namespace pm::app::shell
