#pragma once

#include <QDialog>
#include <optional>

#include "app/terminal/chart_controls/interval_prefs.h"
#include "market/timeframe.h"

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::app::terminal::ui {

// Builds a custom interval as a count of minutes or hours. Accepted with the interval chosen;
// rejected by the close button, Cancel or Escape.
class AddCustomIntervalDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 360;
    static constexpr int kLabelWidth = 80;
    static constexpr int kMaxDigits = 6;

    explicit AddCustomIntervalDialog(QWidget* parent = nullptr);

    // The interval the dialog was accepted with.
    std::optional<market::Timeframe> interval() const { return result_; }
    // The typed count: the field's digits as a number of 1 or more, else nothing (no upper
    // bound here; the unit's maximum clamps the result).
    std::optional<long long> value() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void add();
    chart_controls::CustomIntervalType type() const;

    QLabel* title_ = nullptr;
    QLabel* typeLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* hint_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* count_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
    std::optional<market::Timeframe> result_;
};

// Opens the dialog over the widget's window; the interval it was closed with, or nothing.
QCoro::Task<std::optional<market::Timeframe>> showAddCustomIntervalDialog(QWidget* context);

}  // namespace pm::app::terminal::ui
