#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QPalette>
#include <QString>
#include <optional>
#include <vector>

namespace pm::app::terminal {
class TerminalTheme;
}

namespace pm::app::fonts {

class FontLoader;
struct UiFont;

// The colours of the picker and the font row: the window's terminal theme, or outside a window
// of the program its palette.
struct FontPickerStyle {
    QColor surface;     // the dialog's: the chart panel colour, else the chart background
    QColor background;  // the sheet's: the chart background
    QColor border;      // the chrome's border
    QColor highlight;   // behind the current font: the chrome's highlight
    QColor accent;      // its check mark
    QColor text;
    QColor muted;      // the samples
    qreal radius = 8;  // the theme style's large radius

    static FontPickerStyle fromTheme(const terminal::TerminalTheme& theme);
    static FontPickerStyle fromPalette(const QPalette& palette);
    // The theme of the widget's window; the window's palette outside one.
    static FontPickerStyle of(const QWidget* widget);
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

// The picker as a dialog centred over the window: a panel of at most kMaxWidth by kMaxHeight with
// the title and one row per font. Shown by showFontPicker, over the window's barrier (black at
// 55 %), where a press dismisses it as Escape does; a row closes it with that font's id.
class FontPickerDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMaxHeight = 600;

    FontPickerDialog(QWidget* window, const QString& currentId, FontLoader& loader,
                     const FontPickerStyle& style);

    std::optional<QString> picked() const { return picked_; }
    QWidget* panel() const { return panel_; }
    FontPickerRow* row(const QString& id) const;
    const std::vector<FontPickerRow*>& rows() const { return rows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeOver(const QWidget* window);

    FontPickerStyle style_;
    QWidget* panel_ = nullptr;
    std::vector<FontPickerRow*> rows_;
    std::optional<QString> picked_;
};

// The picker in a compact window: a bottom sheet on the chart background, a drag handle over the
// title and one row per font, as tall as its rows ask up to kMaxHeight of the window (object
// name "font-picker-sheet"). A row emits picked.
class FontPickerSheet : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kMaxHeight = 0.85;

    FontPickerSheet(const QString& currentId, FontLoader& loader, const FontPickerStyle& style,
                    QWidget* parent = nullptr);

    FontPickerRow* row(const QString& id) const;
    const std::vector<FontPickerRow*>& rows() const { return rows_; }
    // Where a press starts dragging the sheet down: the handle and the title.
    QRect gripArea() const;
    QSize sizeHint() const override;

  signals:
    void picked(const QString& id);

  private:
    QWidget* title_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<FontPickerRow*> rows_;
};

struct FontPickerOptions {
    FontLoader* loader = nullptr;          // none: the process's
    std::optional<FontPickerStyle> style;  // none: from the window's theme
};

// Shows the picker over `context`'s window (a bottom sheet in a compact one, which its handle
// drags away, else the dialog); completes with the picked id, or none when it was dismissed or
// the window went away.
QCoro::Task<std::optional<QString>> showFontPicker(QWidget* context, QString currentId,
                                                   FontPickerOptions options = {});

}  // namespace pm::app::fonts
