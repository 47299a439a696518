#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "chart/chart_type.h"
#include "core/stream.h"

class QVariantAnimation;

namespace pm::chart {
class ChartController;
}

namespace pm::app::terminal::ui {

class GlyphView;

// One row of the chart-type list: icon, name and, for the current type, a check mark.
class ChartTypeRow : public QAbstractButton {
    Q_OBJECT

  public:
    ChartTypeRow(chart::ChartType type, bool current, bool compact, QWidget* parent = nullptr);
    chart::ChartType type() const { return type_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    chart::ChartType type_;
    bool compact_;
    GlyphView* check_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
};

// The offered chart types in menu order, a divider between groups; reports the tapped type.
class ChartTypeList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDividerHeight = 9;

    ChartTypeList(std::optional<chart::ChartType> current, bool compact, QWidget* parent = nullptr);
    const std::vector<ChartTypeRow*>& rows() const { return rows_; }
    int dividerCount() const { return dividers_; }

  signals:
    void picked(chart::ChartType type);

  private:
    std::vector<ChartTypeRow*> rows_;
    int dividers_ = 0;
};

// The chart bar's type button: the current type's icon; a tap opens the type menu (a popup
// under the button, or a bottom sheet in the compact layout). Follows type changes made
// elsewhere through the controller's style intents.
class ChartTypeButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMenuWidth = 240;

    explicit ChartTypeButton(chart::ChartController& controller, QWidget* parent = nullptr);
    ~ChartTypeButton() override;

    chart::ChartType shownType() const { return type_; }
    // The open popup or sheet content, or null.
    QWidget* openMenu() const { return menu_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void toggleMenu();
    void openPopup();
    void openSheet();
    void choose(chart::ChartType type);
    void refresh();
    bool compact() const;

    chart::ChartController& controller_;
    chart::ChartType type_;
    core::StreamSubscription intents_;
    QPointer<QWidget> menu_;
};

}  // namespace pm::app::terminal::ui
