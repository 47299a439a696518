#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;
class QVariantAnimation;

namespace pm::app::terminal::ui {

// Sizes and helpers the study picker and its rows share.
namespace picker {
inline constexpr int kIconSize = 18;
inline constexpr int kCaptionIndent = 20;
inline constexpr int kRowTextSize = 13;
inline constexpr int kBadgeTextSize = 10;
inline constexpr double kHighlightAlpha = 0.12;
inline constexpr int kHighlightFadeMs = 200;

QFont pixelFont(const QWidget* widget, int size, QFont::Weight weight = QFont::Normal);
// A square button showing one glyph of the icon font at kIconSize.
QToolButton* glyphButton(char16_t code, const QString& key, int side, QWidget* parent);
}  // namespace picker

// One indicator on the chart: its name and, in the muted colour, its input values on one
// line cut with an ellipsis; a settings button (studies only) and a remove button.
class OnChartRow : public QWidget {
  public:
    OnChartRow(const QString& id, bool isStudy, int height, QWidget* parent);

    void set(const QString& name, const QString& inputs);
    // As shown before eliding: the name, and two spaces and the inputs when there are any.
    QString text() const;

    QToolButton* settings = nullptr;
    QToolButton* remove = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    QString inputs_;
};

// One study that can be added: its name, a badge with its count on the chart, and the
// highlight tint that fades in and out.
class StudyResultRow : public QWidget {
  public:
    StudyResultRow(const QString& studyId, int height, QWidget* parent);

    void set(const QString& name, int badge);
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }
    const QString& name() const { return name_; }
    // 0: no badge.
    int badge() const { return badge_; }
    // The tint's share of its full strength, 0 to 1, as now painted.
    double tint() const { return tint_; }

    std::function<void()> onHover;
    std::function<void()> onTap;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    int badge_ = -1;
    bool highlighted_ = false;
    double tint_ = 0;
    QVariantAnimation* fade_ = nullptr;
};

}  // namespace pm::app::terminal::ui
