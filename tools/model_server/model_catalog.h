#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pm::models {

// The models of data/models.json, as the gateway lists them.
class ModelCatalog {
  public:
    // Reads <dataDir>/models.json; throws std::runtime_error when it does not read.
    explicit ModelCatalog(const QString& dataDir);

    // The models that support every listed parameter, in the file's order.
    QJsonArray filtered(const QStringList& parameters) const;
    // The model of that id, or none.
    std::optional<QJsonObject> find(const QString& id) const;

    static bool supports(const QJsonObject& model, const QString& parameter);
    // US dollars per token of "prompt" or "completion"; 0 when not given.
    static double price(const QJsonObject& model, const QString& kind);

  private:
    std::vector<QJsonObject> models_;
};

// A starter strategy of data/templates: its text and the words of its "# keywords:" line.
struct StrategyTemplate {
    QString fileName;
    QString text;  // without the keywords line, ending in one line break
    QStringList keywords;
};

// The templates of <dataDir>/templates/*.strategy by file name; throws when there are none.
std::vector<StrategyTemplate> loadTemplates(const QString& dataDir);

}  // namespace pm::models
