#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace pm::host {

// A channel through which a script drives the running program as a trader would, by the
// object names of its controls rather than by screen positions: scripts/soak.sh. Compiled only
// into a build that asks for it (PLOVERMINT_WITH_TEST_HOOKS), opened only when the environment's
// PLOVERMINT_TEST_HOOKS names a socket path that is free; the socket is the user's alone, and
// the only file it removes is that socket, when it closes.
//
// One command per line, one answer line each, "ok[ <value>]" or "error <reason>":
//   ping                    the window's event loop answers
//   route                   the address the main window shows
//   names [prefix]          the object names of the visible controls, space separated
//   has <name>              "yes" when a control of that name is visible
//   count <name>            how many controls of that name are visible
//   text <name>             the text a label, button, field or list box shows
//   click <name>            clicks the visible control (a button's own click, else a mouse
//                           press and release at its centre)
//   choose <name> <entry>   picks entry (from 0) of the list box through its own list, as a
//                           trader's click does
//   hover <name> <x> <y>    moves the mouse over the control to (x, y) in it
//   type <name> <text>      focuses the control and types the text
//   key <name> <key>        presses the key (a QKeySequence name: Return, Escape) there
//   resize <w> <h>          resizes the main window
//   quit                    ends the program
class TestHooks : public QObject {
  public:
    // The channel at the path of PLOVERMINT_TEST_HOOKS; none when it is not set.
    static std::unique_ptr<TestHooks> fromEnvironment(QWidget& mainWindow);

    TestHooks(const QString& path, QWidget& mainWindow);
    ~TestHooks() override;

  private:
    void accept();
    void readFrom(QLocalSocket* socket);
    QString answer(const QString& line);

    QWidget* mainWindow_;
    QLocalServer* server_;
};

}  // namespace pm::host
