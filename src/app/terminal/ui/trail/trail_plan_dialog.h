#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "app/terminal/trading/trail_texts.h"
#include "broker/trail_plan.h"
#include "market/timeframe.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::app::terminal::ui {

class TrailChoice;
class TrailServerNote;
class TrailWorth;

// The modal editor of an auto-trail plan. Its edits stay in the dialog; "Trail"
// ("trail-plan-ok", disabled while the plan has a problem) accepts it with the plan, anything
// else closes it without one. Nothing is saved or sent here.
class TrailPlanDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kContentWidth = 340;

    struct Args {
        QString symbol;
        broker::TrailPlan plan;  // where the editor starts
        trading::TrailUnits units;
        std::function<std::optional<double>(int length)> atrFor;
        market::Timeframe timeframe;  // the chart's the dialog was opened from
    };

    explicit TrailPlanDialog(Args args, QWidget* parent = nullptr);
    ~TrailPlanDialog() override;

    // The plan as the fields stand.
    broker::TrailPlan plan() const;
    // The plan "Trail" handed back, none before or after any other close.
    const std::optional<broker::TrailPlan>& chosen() const { return chosen_; }

  private:
    // A labelled number field with its suffix.
    struct Field {
        QWidget* box = nullptr;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* suffix = nullptr;
    };

    Field makeField(const QString& key, bool decimal, const QString& text);
    void refresh();
    trading::TrailPlanDraft draft() const;

    Args args_;
    broker::TrailDistance distance_;
    broker::TrailUpdate update_;
    std::optional<broker::TrailPlan> chosen_;

    TrailChoice* distanceChoice_;
    TrailChoice* updateChoice_;
    Field startAtr_;
    Field multiple_;
    Field length_;
    Field start_;
    Field by_;
    Field step_;
    QCheckBox* breakEven_;
    TrailWorth* worth_;
    QLabel* note_;
    TrailServerNote* serverNote_;
    QPushButton* cancel_;
    QPushButton* ok_;
};

}  // namespace pm::app::terminal::ui
