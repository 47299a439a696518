#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>

#include <optional>
#include <vector>

#include "app/strategy/assistant/open_router_values.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pm::app::strategy {
class OpenRouter;
}

namespace pm::app::strategy::ui {

// The tool models to choose from: loaded once per opening unless the connection has them, then
// a search over names and ids. A row closes the picker with its id.
class ModelPicker final : public QDialog {
    Q_OBJECT
  public:
    ModelPicker(OpenRouter& router, QWidget* parent);
    const std::optional<QString>& chosen() const { return chosen_; }
    QLineEdit* search() const { return search_; }
    // The centred spinner shown while the list loads.
    QWidget* pending() const { return pending_; }

  private:
    void showModels(std::vector<OpenRouterModel> models);
    void showMessage(const QString& text);
    void rebuildRows();
    QCoro::Task<void> fetch();

    OpenRouter& router_;
    std::optional<std::vector<OpenRouterModel>> models_;
    std::optional<QString> markedId_;
    std::optional<QString> chosen_;
    QLabel* message_;
    QWidget* pending_;
    QLineEdit* search_;
    QWidget* list_;
    QVBoxLayout* rows_;
};

// Opens the picker over `context`'s window; a chosen model is stored before this returns.
QCoro::Task<void> pickOpenRouterModel(QWidget* context, OpenRouter& router);

}  // namespace pm::app::strategy::ui
