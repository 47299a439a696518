/*
 * Splits the system's language tags into DeviceLocale values and watches the application for
 * locale changes. preferred() asks Qt anew on each call, so a listener to changed() has to call it
 * again for the new list.
 */
#include "platform/device_locales.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>

namespace pm::platform {

DeviceLocale DeviceLocale::parse(const QString& tag) {
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = tag.split(separators, Qt::SkipEmptyParts);
    DeviceLocale locale;
    if (parts.isEmpty()) {
        return locale;
    }
    locale.language = parts[0];
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // The limit of 128 keeps to ASCII, since isLetter() and isDigit() accept other scripts
        // too.
        const bool letters = std::all_of(part.begin(), part.end(),
                                         [](QChar c) { return c.isLetter() && c.unicode() < 128; });
        const bool digits = std::all_of(part.begin(), part.end(),
                                        [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        // The first match wins, and a script counts only before the country. In "es-419" the three
        // digits are the country; in "de-1996" the four digits fit neither rule and are dropped.
        if (!locale.script && !locale.country && part.size() == 4 && letters) {
            locale.script = part;
        } else if (!locale.country &&
                   ((part.size() == 2 && letters) || (part.size() == 3 && digits))) {
            locale.country = part;
        }
    }
    return locale;
}

SystemDeviceLocales::SystemDeviceLocales() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

QList<DeviceLocale> SystemDeviceLocales::preferred() const {
    QList<DeviceLocale> locales;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        const DeviceLocale locale = DeviceLocale::parse(tag);
        // Tags that differ only in separator or a dropped part become equal here.
        if (!locale.language.isEmpty() && !locales.contains(locale)) {
            locales.append(locale);
        }
    }
    return locales;
}

bool SystemDeviceLocales::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application also sees other objects' events, hence the test of watched.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
        emit changed();
    }
    return false;
}

}  // namespace pm::platform
