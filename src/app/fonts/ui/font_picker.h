#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QPalette>
#include <QString>
#include <optional>
#include <vector>

namespace pm::app::fonts {

class FontLoader;
struct UiFont;

// The colours of the picker and the font row. Until the terminal theme reaches the views they
// come from the window's palette.
struct FontPickerStyle {
    QColor surface;    // the chart panel colour, else the chart background
    QColor border;     // the chrome's border
    QColor highlight;  // behind the current font
    QColor accent;     // its check mark
    QColor text;
    QColor muted;      // the samples
    qreal radius = 8;  // the theme style's large radius

    static FontPickerStyle fromPalette(const QPalette& palette);
};

// One font of the picker: its label and the sample, in its own face once that is loaded.
// Checked for the current font; a click picks it.
class FontPickerRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kHeight = 56;

    FontPickerRow(const UiFont& font, bool current, const FontLoader& loader,
                  const FontPickerStyle& style, QWidget* parent = nullptr);

    const UiFont& uiFont() const { return font_; }
    // Draws in the font's face when it is loaded.
    bool drawsOwnFace() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const UiFont& font_;
    const FontLoader& loader_;
    FontPickerStyle style_;
};

// The picker as a dialog over a translucent black backdrop that fills the window: a panel of at
// most kMaxWidth by kMaxHeight with the title and one row per font. A click beside the panel or
// Escape dismisses it; a row closes it with that font's id.
class FontPickerDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMaxHeight = 600;
    static constexpr qreal kBackdropOpacity = 0.55;

    FontPickerDialog(QWidget* window, const QString& currentId, FontLoader& loader,
                     const FontPickerStyle& style);

    std::optional<QString> picked() const { return picked_; }
    QWidget* panel() const { return panel_; }
    FontPickerRow* row(const QString& id) const;
    const std::vector<FontPickerRow*>& rows() const { return rows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placePanel();
    void startMissingLoads(FontLoader& loader);

    FontPickerStyle style_;
    QWidget* panel_ = nullptr;
    std::vector<FontPickerRow*> rows_;
    std::optional<QString> picked_;
};

struct FontPickerOptions {
    FontLoader* loader = nullptr;          // none: the process's
    std::optional<FontPickerStyle> style;  // none: from the window's palette
};

// Shows the picker over `context`'s window; completes with the picked id, or none when it was
// dismissed or the window went away.
QCoro::Task<std::optional<QString>> showFontPicker(QWidget* context, QString currentId,
                                                   FontPickerOptions options = {});

}  // namespace pm::app::fonts
