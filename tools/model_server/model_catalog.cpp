/*
 * Loads the model list and the starter strategies from the data folder and answers lookups on
 * them. The constructor checks the list's shape and throws on a bad one, so the lookups can take
 * each entry to be an object with a text id. Other fields are not checked on loading: supports and
 * price read them leniently, and a missing one counts as unsupported or as 0.
 */
#include "model_server/model_catalog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

namespace pm::models {

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

}  // namespace

ModelCatalog::ModelCatalog(const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("models.json"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path), &error);
    // A parse failure is caught by the first test; a document that is not an object gives an empty
    // one, whose "data" is no array.
    if (error.error != QJsonParseError::NoError || !document.object().value("data").isArray()) {
        throw std::runtime_error(path.toStdString() + " is not {\"data\":[...]}");
    }
    for (const QJsonValue& entry : document.object().value("data").toArray()) {
        if (!entry.isObject() || !entry.toObject().value("id").isString()) {
            throw std::runtime_error(path.toStdString() + ": every model needs an \"id\"");
        }
        models_.push_back(entry.toObject());
    }
}

bool ModelCatalog::supports(const QJsonObject& model, const QString& parameter) {
    return model.value("supported_parameters").toArray().contains(parameter);
}

// Takes the price as a number or as text, so "0.000003" and 0.000003 give the same; a missing or
// unreadable one gives 0.
double ModelCatalog::price(const QJsonObject& model, const QString& kind) {
    const QJsonValue value = model.value("pricing").toObject().value(kind);
    return value.isDouble() ? value.toDouble() : value.toString().toDouble();
}

QJsonArray ModelCatalog::filtered(const QStringList& parameters) const {
    QJsonArray out;
    for (const QJsonObject& model : models_) {
        // With no parameters asked for, all_of is true for every model, and the whole list comes
        // back.
        if (std::all_of(parameters.begin(), parameters.end(),
                        [&](const QString& p) { return supports(model, p); })) {
            out.append(model);
        }
    }
    return out;
}

// Ids are not checked for duplicates on loading; the first in the file's order wins.
std::optional<QJsonObject> ModelCatalog::find(const QString& id) const {
    for (const QJsonObject& model : models_) {
        if (model.value("id").toString() == id) {
            return model;
        }
    }
    return std::nullopt;
}

std::vector<StrategyTemplate> loadTemplates(const QString& dataDir) {
    const QDir folder(QDir(dataDir).filePath(QStringLiteral("templates")));
    std::vector<StrategyTemplate> out;
    for (const QString& name :
         folder.entryList({QStringLiteral("*.strategy")}, QDir::Files, QDir::Name)) {
        StrategyTemplate entry{.fileName = name};
        for (const QString& line :
             QString::fromUtf8(readFile(folder.filePath(name))).split(u'\n')) {
            if (line.startsWith(u"# keywords:")) {
                // The prefix is 11 characters long, so "# keywords: Momentum, ETF" leaves
                // "momentum" and "etf". Several such lines add up.
                for (const QString& word : line.mid(11).split(u',', Qt::SkipEmptyParts)) {
                    entry.keywords.append(word.trimmed().toLower());
                }
            } else {
                entry.text += line + u'\n';
            }
        }
        // Splitting on the last line break leaves an empty piece, which added one more break
        // above; trimming brings the text back to exactly one.
        entry.text = entry.text.trimmed() + u'\n';
        out.push_back(entry);
    }
    if (out.empty()) {
        throw std::runtime_error("no templates in " + folder.path().toStdString());
    }
    return out;
}

}  // namespace pm::models
