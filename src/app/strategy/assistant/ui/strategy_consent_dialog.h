#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>

#include <functional>

namespace pm::app::strategy {
class OpenRouter;
}

namespace pm::app::strategy::ui {

// What the trader agrees to before the chat sends anything: what is sent, to whom (the provider
// and model named), who pays and who decides. Agree closes it with true.
class StrategyConsentDialog final : public QDialog {
    Q_OBJECT
  public:
    StrategyConsentDialog(QString provider, QString model, std::function<void()> openPrivacy,
                          QWidget* parent);
    const QString& provider() const { return provider_; }
    const QString& model() const { return model_; }

  private:
    QString provider_;
    QString model_;
};

// The chat's consent step for the connection's current model: at once when given (no model
// list is fetched), else the models (loaded when missing; a failure is ignored) name the
// provider and model in the dialog.
QCoro::Task<bool> consentFor(QWidget* context, OpenRouter& router);

}  // namespace pm::app::strategy::ui
