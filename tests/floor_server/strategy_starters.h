#pragma once

// The starters a trader begins from: the floor's templates, and the assistant's (the model
// server's), "Slow momentum" also as the assistant adapted it for two picks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

#include "floor_server/strategy_templates.h"

namespace pm::test {

inline std::vector<std::pair<QString, QString>> starters() {
    std::vector<std::pair<QString, QString>> out;
    for (const floor::StrategyTemplate& t :
         floor::readStrategyTemplates(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR))) {
        out.emplace_back(t.name, t.text);
    }
    const QDir dir(QStringLiteral(PLOVERMINT_MODEL_TEMPLATES_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.strategy")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        out.emplace_back(name, text);
        if (name.contains(u"slow-momentum")) {
            QString two = text;
            two.replace(QStringLiteral("pick top 3"), QStringLiteral("pick top 2"));
            out.emplace_back(name + QStringLiteral(", top 2"), two);
        }
    }
    return out;
}

}  // namespace pm::test
