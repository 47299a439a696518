#pragma once

// A stand-in for xdg-open: a shell script in a temporary folder that notes the address it was
// given ($1) and then runs `body`, for tests of what a browser's end does to its caller.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pm::test {

struct ScriptedOpener {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("opener"));
    QString seen = folder.filePath(QStringLiteral("seen"));

    explicit ScriptedOpener(const QString& body) {
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + "'\n" + body + "\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The address the opener was given; empty before it ran.
    QString address() const {
        QFile file(seen);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

}  // namespace pm::test
