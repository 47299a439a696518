#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::strategy {

// A rule as one paragraph: its sentence in the trader's language with the rule's expression laid
// in, in the code font, where the sentence marks it. A built-in the texts describe is underlined
// with dots and shows its description as a tooltip, on hover and on a click. A script rule shows
// its code below the sentence.
class RuleText : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        std::optional<QFont> font;    // the sentence's; else 12 px of the interface font
        std::optional<QColor> color;  // else the theme's text colour
    };

    RuleText(api::StrategyRuleWire rule, Options options, QWidget* parent = nullptr);
    explicit RuleText(api::StrategyRuleWire rule, QWidget* parent = nullptr)
        : RuleText(std::move(rule), Options{}, parent) {}

    void setRule(api::StrategyRuleWire rule);
    const api::StrategyRuleWire& rule() const { return rule_; }

    // The paragraph as laid out: its text, and the described built-ins' ranges there.
    const QString& paragraph() const { return paragraph_; }
    struct Described {
        int start;
        int length;
        QString description;
    };
    const std::vector<Described>& described() const { return described_; }
    // Where a described built-in is drawn, for tests and accessibility.
    QRectF describedRect(std::size_t index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void layOut(int width) const;
    std::optional<std::size_t> describedAt(QPointF point) const;
    QFont sentenceFont() const;
    QFont codeFont() const;

    api::StrategyRuleWire rule_;
    Options options_;
    QString paragraph_;
    QList<QTextLayout::FormatRange> formats_;
    std::vector<Described> described_;
    // The expression's runs, their isolates included, in a right-to-left sentence.
    std::vector<std::pair<int, int>> wholeCode_;
    QString code_;  // a script rule's code, below the sentence
    mutable QTextLayout layout_;
    mutable QTextLayout codeLayout_;
    mutable int laidOutWidth_ = -1;
    mutable qreal height_ = 0;
};

}  // namespace pm::app::strategy
