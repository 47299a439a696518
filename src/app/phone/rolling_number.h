#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::phone {

// The figure's text: 2 fraction digits with the locale's separators and grouping, a sign only
// when negative, and " ZLD" after it. Arabic is written as English.
QString rollingNumberText(double value, const i18n::Fmt& fmt);

// An amount whose digits roll to each new value, a column per character, in 600 ms. Always laid
// out left to right; assistive tools read one label, the money text of the value, and never the
// digits. With animations off it jumps.
class RollingNumber : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRollMs = 600;

    explicit RollingNumber(QWidget* parent = nullptr);

    std::optional<double> value() const { return value_; }
    QString text() const { return text_; }
    bool rolling() const;
    void setValue(double value);
    void setColour(const QColor& colour);
    // Off: each new value shows at once, and a roll under way ends.
    void setAnimated(bool animated);
    bool animated() const { return animated_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retext();

    std::optional<double> value_;
    QString text_;
    QString previous_;
    QColor colour_;
    bool animated_ = true;
    double progress_ = 1.0;
    QVariantAnimation* roll_ = nullptr;
};

}  // namespace pm::app::phone
