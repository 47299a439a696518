#include "host/test_hooks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/shell/program_quit.h"
#include "app/shell/router.h"
#include "core/log.h"

namespace pm::host {

namespace {

// The longest command line read; a longer one closes the connection.
constexpr qint64 kMaxLine = 64 * 1024;

// The visible widgets of the visible windows, the active window's first.
QList<QWidget*> visibleWidgets() {
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(),
                          [](QWidget* w) { return w->isActiveWindow(); });
    QList<QWidget*> out;
    for (QWidget* window : windows) {
        if (!window->isVisible()) {
            continue;
        }
        out.append(window);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->isVisible()) {
                out.append(child);
            }
        }
    }
    return out;
}

QWidget* visibleNamed(const QString& name) {
    for (QWidget* w : visibleWidgets()) {
        if (w->objectName() == name) {
            return w;
        }
    }
    return nullptr;
}

// Where keys typed into `w` go.
QWidget* keyTarget(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    while (w->focusProxy()) {
        w = w->focusProxy();
    }
    return w;
}

// The event goes to the deepest control under the point, as a real click's does, and on to
// its parents when it ignores it.
void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QWidget* target = w;
    if (QWidget* hit = w->childAt(at.toPoint())) {
        at = QPointF(hit->mapFrom(w, at.toPoint())) + (at - at.toPoint());
        target = hit;
    }
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* w) {
    const QPointF centre = QRectF(w->rect()).center();
    sendMouse(w, QEvent::MouseMove, centre, Qt::NoButton);
    sendMouse(w, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, centre, Qt::NoButton);
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

QString textOf(QWidget* w) {
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        return box->currentText();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->toPlainText();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        return rich->toPlainText();
    }
    return w->accessibleName();
}

// As a trader picks from a list box: its own list opens, the entry becomes current and Return
// takes it there, so that the box emits activated and then textActivated for the one choice.
void choose(QComboBox& box, int entry) {
    box.showPopup();
    QAbstractItemView* list = box.view();
    list->setCurrentIndex(list->model()->index(entry, box.modelColumn()));
    // A key reaches a window as a shortcut override first; the open list takes Return there
    // and closes. The box may be gone once it has: nothing of it is read after.
    const QPointer<QAbstractItemView> open(list);
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    shortcut.ignore();
    QApplication::sendEvent(list, &shortcut);
    if (open && open->isVisible()) {
        sendKey(open, Qt::Key_Return, Qt::NoModifier, {});
    }
}

QString ok(const QString& value = {}) {
    return value.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok ") + value;
}

QString error(const QString& reason) {
    return QStringLiteral("error ") + reason;
}

}  // namespace

std::unique_ptr<TestHooks> TestHooks::fromEnvironment(QWidget& mainWindow) {
    const QString path = qEnvironmentVariable("PLOVERMINT_TEST_HOOKS");
    if (path.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<TestHooks>(path, mainWindow);
}

TestHooks::TestHooks(const QString& path, QWidget& mainWindow)
    : mainWindow_(&mainWindow), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is at the path already stays: it is not this program's to remove.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        core::logNote(core::platformLog(),
                      QStringLiteral("test hooks: the path is taken, no channel: ") + path);
        return;
    }
    if (!server_->listen(path)) {
        core::logDebug(QStringLiteral("test hooks: cannot listen on ") + path +
                       QStringLiteral(": ") + server_->errorString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &TestHooks::accept);
    core::logDebug(QStringLiteral("test hooks: listening on ") + path);
}

TestHooks::~TestHooks() = default;

void TestHooks::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
}

void TestHooks::readFrom(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        QString reply;
        try {
            reply = answer(line);
        } catch (const std::exception& failure) {
            reply = error(QString::fromUtf8(failure.what()));
        }
        socket->write(reply.toUtf8().replace('\n', ' ') + '\n');
    }
    if (socket->bytesAvailable() > kMaxLine) {
        socket->abort();
    }
}

QString TestHooks::answer(const QString& line) {
    const QString command = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1);
    if (command == QLatin1String("ping")) {
        return ok();
    }
    if (command == QLatin1String("route")) {
        return ok(app::shell::Router::instance().location().toString());
    }
    if (command == QLatin1String("names")) {
        QStringList names;
        QSet<QString> seen;
        for (QWidget* w : visibleWidgets()) {
            const QString name = w->objectName();
            if (!name.isEmpty() && name.startsWith(rest) && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
        return ok(names.join(u' '));
    }
    if (command == QLatin1String("resize")) {
        const int w = rest.section(u' ', 0, 0).toInt();
        const int h = rest.section(u' ', 1, 1).toInt();
        if (w <= 0 || h <= 0) {
            return error(QStringLiteral("resize wants a width and a height"));
        }
        mainWindow_->resize(w, h);
        return ok(QStringLiteral("%1x%2").arg(mainWindow_->width()).arg(mainWindow_->height()));
    }
    if (command == QLatin1String("quit")) {
        // As the menu's Quit, once this answer is on its way.
        QTimer::singleShot(0, qApp, [] { app::quitProgram(); });
        return ok();
    }
    const QString name = rest.section(u' ', 0, 0);
    const QString argument = rest.section(u' ', 1);
    if (command == QLatin1String("has")) {
        return ok(visibleNamed(name) ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    if (command == QLatin1String("count")) {
        const QList<QWidget*> shown = visibleWidgets();
        return ok(QString::number(std::count_if(
            shown.begin(), shown.end(), [&](QWidget* w) { return w->objectName() == name; })));
    }
    QWidget* w = visibleNamed(name);
    if (!w) {
        return error(QStringLiteral("no visible control named ") + name);
    }
    if (command == QLatin1String("text")) {
        return ok(textOf(w));
    }
    if (command == QLatin1String("click")) {
        if (!w->isEnabled()) {
            return error(name + QStringLiteral(" is disabled"));
        }
        click(w);
        return ok();
    }
    if (command == QLatin1String("choose")) {
        auto* box = qobject_cast<QComboBox*>(w);
        bool number = false;
        const int entry = argument.toInt(&number);
        if (box == nullptr || !number || entry < 0 || entry >= box->count()) {
            return error(name + QStringLiteral(" has no entry ") + argument);
        }
        if (!box->isEnabled()) {
            return error(name + QStringLiteral(" is disabled"));
        }
        choose(*box, entry);
        return ok();
    }
    if (command == QLatin1String("hover")) {
        const QPointF at(argument.section(u' ', 0, 0).toDouble(),
                         argument.section(u' ', 1, 1).toDouble());
        sendMouse(w, QEvent::MouseMove, at, Qt::NoButton);
        return ok();
    }
    if (command == QLatin1String("type")) {
        QWidget* target = keyTarget(w);
        for (const QChar c : argument) {
            sendKey(target, 0, Qt::NoModifier, QString(c));
        }
        return ok();
    }
    if (command == QLatin1String("key")) {
        const QKeySequence sequence = QKeySequence::fromString(argument);
        if (sequence.isEmpty()) {
            return error(QStringLiteral("no key named ") + argument);
        }
        const QKeyCombination combination = sequence[0];
        sendKey(keyTarget(w), combination.key(), combination.keyboardModifiers(), {});
        return ok();
    }
    return error(QStringLiteral("unknown command ") + command);
}

}  // namespace pm::host
