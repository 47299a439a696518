#include "app/instance_gate.h"

#include <QObject>

#include "app/app_start.h"
#include "core/log.h"
#include "platform/browser_hand_off.h"
#include "platform/platform_services.h"
#include "platform/single_instance.h"
#include "platform/web_auth_session.h"
#include "platform/window_activation.h"

namespace pm::app {
namespace {

const QString kScheme = QStringLiteral("plovermint");

}  // namespace

bool handOffToRunningInstance(const QStringList& arguments) {
    // Without a socket of this user's own there is nobody to hand over to (the program says so
    // once it runs).
    const std::optional<QString> socket = platform::SingleInstance::defaultSocketPath();
    if (!socket) {
        return false;
    }
    // The desktop's permission to take the focus goes with the address to the running program.
    const QString token = platform::activationTokenOfThisStart();
    return platform::SingleInstance::handOff(
        *socket, platform::SingleInstance::messageFor(arguments, kScheme), token);
}

bool handOffPushActivation() {
    const std::optional<QString> socket = platform::SingleInstance::defaultSocketPath();
    return socket &&
           platform::SingleInstance::handOff(*socket, platform::SingleInstance::kPushActivation);
}

void becomeRunningInstance(QObject& owner, std::function<void(const QString& token)> activate,
                           const QStringList& arguments) {
    // Lives with its owner: the socket closes when the program ends.
    auto* instance = new platform::SingleInstance();
    instance->setParent(&owner);
    instance->setClaim([](const QUrl& url) {
        auto* sheet = dynamic_cast<platform::BrowserWebAuthSession*>(
            platform::PlatformServices::instance().webAuth.get());
        return sheet != nullptr && sheet->deliver(url);
    });
    QObject::connect(instance, &platform::SingleInstance::activateRequested, &owner,
                     [activate = std::move(activate)](const QString& token) { activate(token); });
    // The sign-in return that no sheet waits for goes to the router, whose redirect decides.
    QObject::connect(instance, &platform::SingleInstance::unclaimed, &owner,
                     [](const QUrl& url) { openUnclaimedAddress(url); });
    QObject::connect(instance, &platform::SingleInstance::pushActivation, &owner, [] {
        core::logNote(core::platformLog(),
                      QStringLiteral("push: the bus started the program for a message while it "
                                     "runs; it takes the message once its push starts"));
    });
    // Holding its data folder's socket, the program is the only one of that data folder: the
    // hand-off pages of the data folder that are left are those of one that was killed.
    if (instance->listen()) {
        platform::BrowserHandOff::removeLeftovers();
    }
    const QString own = platform::SingleInstance::messageFor(arguments, kScheme);
    if (own != platform::SingleInstance::kActivate) {
        instance->handleMessage(own);
    }
}

}  // namespace pm::app
