/*
 * Brings a window to the front, passing on the activation token of the launch that asked for it,
 * since desktops may refuse focus to a program that shows no user action. raiseAndActivate() is
 * the entry point: on Wayland it leaves the token in the environment for Qt, on X11 it also sends
 * the window manager its own messages. Those messages need the user's time, which startupIdTime()
 * reads out of the token. The X11 helpers work on Qt's own connection and give up quietly when
 * something is missing.
 */
#include "platform/window_activation.h"

#include <qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"

namespace pm::platform {
namespace {

// Compares the start of the name because Qt has several Wayland plugins, such as "wayland-egl".
bool onWayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// Waits for the server's answer. The 0 asks the server to create the atom if it does not exist
// yet. Without a reply the result is XCB_ATOM_NONE.
xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb replies are allocated with malloc and belong to the caller; free accepts the null of a
    // failed request.
    std::free(reply);
    return atom;
}

// Asks the server for the root of the window's own screen, which can differ from the default one
// when there are several.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry != nullptr ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(geometry);
    return root;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root,
                const xcb_client_message_event_t& event) {
    // The window manager listens on the root window with these two masks, so this is how a client
    // message reaches it.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// EWMH: "activate this window", source 1 (an application) at the trader's time.
void requestActiveWindow(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         std::uint32_t time) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atomOf(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1;
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_WINDOW_NONE;
    sendToRoot(connection, root, event);
}

// The startup-notification protocol's "remove": the launch that brought the token is over (the
// process the desktop started ended without a window of its own). The message goes out in
// 20-byte pieces, the first as _NET_STARTUP_INFO_BEGIN, the text ending with a zero byte.
void endLaunchFeedback(xcb_connection_t* connection, xcb_window_t root, const QString& startupId) {
    QByteArray quoted = startupId.toUtf8();
    // Backslashes go first; in the other order the backslash added before each quote would be
    // doubled again.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray text = "remove: ID=\"" + quoted + "\"" + QByteArray(1, '\0');
    // A window of our own as the sender, as the protocol asks.
    const xcb_window_t sender = xcb_generate_id(connection);
    // An input-only window that is never mapped, so nothing appears on screen. Its id is the same
    // in each piece, which lets the receiver join the pieces of one message.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = atomOf(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atomOf(connection, "_NET_STARTUP_INFO");
    // An id of 7 characters gives 12 + 7 + 1 + 1 = 21 bytes: a first piece of 20 and a second that
    // carries just the closing zero. The event starts zeroed, so the unused bytes of a short piece
    // are zero.
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = at == 0 ? begin : more;
        const qsizetype length = std::min<qsizetype>(20, text.size() - at);
        std::memcpy(event.data.data8, text.constData() + at, static_cast<std::size_t>(length));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // The server handles requests of one connection in order, so the pieces are sent before the
    // window goes.
    xcb_destroy_window(connection, sender);
}

void activateOnX11(QWindow& window, const QString& startupId) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without a time in the token neither message is sent, and the activation rests on the Qt
    // calls made before this one.
    const std::optional<std::uint32_t> time = startupIdTime(startupId);
    if (x11 == nullptr || x11->connection() == nullptr || !time) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = rootOf(connection, id);
    if (root == XCB_WINDOW_NONE) {
        return;
    }
    requestActiveWindow(connection, root, id, *time);
    endLaunchFeedback(connection, root, startupId);
    // xcb buffers requests, and nothing after this point waits for a reply that would push them
    // out.
    xcb_flush(connection);
}

}  // namespace

QString activationTokenOfThisStart() {
    // The Wayland variable wins when both are set. The result is empty when the program was
    // started without either.
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : token;
}

std::optional<std::uint32_t> startupIdTime(const QString& startupId) {
    // Takes the last "_TIME", as the rest of the id is free text that might contain the same
    // letters. "app_TIME123456" gives 123456.
    const qsizetype at = startupId.lastIndexOf(QStringLiteral("_TIME"));
    if (at < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    // No digits, other characters after the number, or a value beyond 32 bits give no time,
    // because X11 timestamps are 32-bit: 4294967295 is accepted and 4294967296 is not.
    if (!ok || time > 0xffffffffULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(time);
}

void raiseAndActivate(QWindow& window, const QString& activationToken) {
    if (!activationToken.isEmpty() && onWayland()) {
        // Qt's xdg-shell integration hands this to the compositor at the next requestActivate.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    window.raise();
    window.requestActivate();
    // Comes after requestActivate(), so the message with the user's time is the later of the two
    // requests.
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == u"xcb") {
        activateOnX11(window, activationToken);
    }
    // Logs whether there was a token, not the token itself.
    core::logNote(core::platformLog(),
                  QStringLiteral("window: brought forward (%1)")
                      .arg(activationToken.isEmpty() ? QStringLiteral("no activation token")
                                                     : QStringLiteral("with an activation token")));
}

}  // namespace pm::platform
