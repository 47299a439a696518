#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/terminal/ui/wrapped_label.h"

class QHBoxLayout;

// The small frames and figures every bot screen shares. Each follows its window's theme and
// language and redraws from what it was given; none keeps state of its own.
namespace pm::app::strategy {

// A round mark of a line of text (a rule's, a pick's): a dot of the given size, as high as the
// line it marks and at its middle, so that it stands by the text's first line however the text
// wraps.
class LineDot : public QWidget {
  public:
    LineDot(int diameter, int lineHeight, QColor colour, QWidget* parent);

    // As high as the line it marks.
    void setLineHeight(int height);
    void setColour(const QColor& colour);
    const QColor& colour() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int diameter_;
    QColor colour_;
};

// A P&L as signed money ("+12.50 ZLD"): up above 0, down below, soft at 0 or not a number; the
// number style at `size`, weight 600. `label` wraps the amount ("Today {amount}").
class PnlText : public QLabel {
    Q_OBJECT

  public:
    struct Options {
        double size = 12;
        std::function<QString(const QString& amount)> label;
    };

    explicit PnlText(double value, Options options, QWidget* parent = nullptr);
    explicit PnlText(double value, QWidget* parent = nullptr) : PnlText(value, {}, parent) {}

    double value() const { return value_; }
    void setValue(double value);

  private:
    void refresh();

    double value_;
    Options options_;
};

// The bot's state: a dot 8 across and the word, both in the state's colour, weight 600.
class BotStateLabel : public QWidget {
    Q_OBJECT

  public:
    explicit BotStateLabel(QString state, double size = 12, QWidget* parent = nullptr);

    const QString& state() const { return state_; }
    QString word() const;
    void setState(const QString& state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont wordFont() const;

    QString state_;
    double size_;
};

// A caption above a block: upper-cased, 10/600, spaced, faint; an optional trailing control.
class BotCaption : public QWidget {
    Q_OBJECT

  public:
    explicit BotCaption(QString text, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setText(const QString& text);
    QLabel* label() const { return label_; }

  private:
    void refresh();

    QString text_;
    QLabel* label_;
};

// A block on the panel background with a hairline border and the theme's large corners.
class BotCard : public QFrame {
    Q_OBJECT

  public:
    explicit BotCard(QWidget* child, std::optional<int> insets = std::nullopt,
                     QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip shown while the bot feature is closed ("bot-closed-banner").
class BotClosedBanner : public QWidget {
    Q_OBJECT

  public:
    explicit BotClosedBanner(QWidget* parent = nullptr);

    QLabel* label() const { return label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    QLabel* label_;
};

// In place of the bot's views while the feature is closed: "The Bot is closed for now.".
class BotClosedNotice : public terminal::WrappedLabel {
    Q_OBJECT

  public:
    explicit BotClosedNotice(QWidget* parent = nullptr);

  private:
    void refresh();
};

}  // namespace pm::app::strategy
