// A second start of the program, as the single-instance tests need it:
//   single_instance_probe handoff <socket> <message> [<activation token>]
//                                                     exit 0 when a running instance took it
//   single_instance_probe crash <socket>               listens, then dies without cleaning up
#include <QCoreApplication>
#include <cstdlib>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if ((arguments.size() == 4 || arguments.size() == 5) &&
        arguments[1] == QStringLiteral("handoff")) {
        return pm::platform::SingleInstance::handOff(arguments[2], arguments[3], arguments.value(4))
                   ? 0
                   : 3;
    }
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("crash")) {
        pm::platform::SingleInstance instance(arguments[2]);
        if (!instance.listen()) {
            return 4;
        }
        std::_Exit(0);
    }
    return 2;
}
