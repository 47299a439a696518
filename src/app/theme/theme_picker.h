#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "core/observable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace pm::platform {
class AnimationSetting;
}
namespace pm::app::shell {
class Appearance;
}
namespace pm::app::terminal {
class WindowContext;
}
namespace pm::app::terminal::ui {
class GlyphView;
}

namespace pm::app::theme {

using shell::Brightness;
using terminal::TerminalTheme;
using terminal::TerminalThemePtr;

// The catalogue's themes whose search text holds every word of the query, in catalogue order.
// A theme's search text is its folded name, its brightness in English and in the current
// language; the query is folded and split at white space (no words: every theme).
std::vector<TerminalThemePtr> matchThemes(const QString& query);

// A brightness's word in the current language: "Dark" or "Light".
QString brightnessWord(Brightness brightness);

// The word of a theme's brightness in a small outlined box, in the shown theme's colours.
class BrightnessTag : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTextSize = 10;

    explicit BrightnessTag(Brightness brightness, QWidget* parent = nullptr);
    void setBrightness(Brightness brightness);
    Brightness brightness() const { return brightness_; }
    QString text() const { return brightnessWord(brightness_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont tagFont() const;
    Brightness brightness_;
};

// A row theme's chart background with its accent, up and down colours as three dots.
class ThemeSwatch : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 30;
    static constexpr int kHeight = 18;
    static constexpr int kDot = 6;

    explicit ThemeSwatch(TerminalThemePtr theme, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TerminalThemePtr theme_;
};

// One theme of the picker's list: swatch, name (bold for the current theme), brightness tag and
// the check mark slot. Its fill fades to the highlight colour while it is highlighted.
class ThemeRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kCheckSlot = 26;
    static constexpr int kFadeMs = 200;

    ThemeRow(TerminalThemePtr theme, bool current, QWidget* parent = nullptr);

    const TerminalThemePtr& theme() const { return theme_; }
    bool isCurrent() const { return current_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The pointer came in (the dialog's rows only).
    std::function<void()> onHover;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    TerminalThemePtr theme_;
    bool current_;
    bool highlighted_ = false;
    double fill_ = 0;
    ThemeSwatch* swatch_;
    BrightnessTag* tag_;
    QVariantAnimation* fade_;
};

// The searchable list of the catalogue's themes. Moving the highlight (arrows, the pointer in
// the dialog, a first tap in the sheet, a search) previews its theme through the appearance;
// keeping one reports its id through onClose. Drawn in the shown theme, so it recolours with
// every preview.
class ThemePicker : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDialogRow = 36;
    static constexpr int kSheetRow = 52;
    static constexpr int kListPadding = 4;

    // `textSize`: the pixel size the view's text scale gives a 14-point font.
    ThemePicker(QString currentId, bool sheet, shell::Appearance& appearance, double textSize,
                QWidget* parent = nullptr);

    // Lower case with the accents of the table taken off; other characters stay.
    static QString fold(const QString& text);
    // The base row height (52 in the sheet, 36 in the dialog) times max(1, textSize / 14).
    static double rowHeight(bool sheet, double textSize);

    const QString& currentId() const { return currentId_; }
    bool sheet() const { return sheet_; }
    const std::vector<TerminalThemePtr>& matches() const { return matches_; }
    int highlight() const { return highlight_; }
    TerminalThemePtr highlighted() const;
    int rowPixels() const { return rowPixels_; }
    // The height the list wants: its rows and the padding above and below.
    int listContentHeight() const;

    QLineEdit* searchField() const { return search_; }
    QScrollArea* list() const { return list_; }
    ThemeRow* row(const QString& id) const;
    const std::vector<ThemeRow*>& rows() const { return rows_; }
    QLabel* noMatches() const { return empty_; }
    QPushButton* useButton() const { return use_; }
    QToolButton* closeButton() const { return close_; }
    // The sheet's grip, which drags it down: the handle and the header above the search field.
    QRect gripArea() const;

    // The picker ends: the kept id, or none (closed).
    std::function<void(std::optional<QString>)> onClose;

    bool hasHeightForWidth() const override;
    QSize sizeHint() const override;

    void move(int index);
    void search(const QString& text);
    void tap(int index);
    void keep(const TerminalThemePtr& theme);
    void reveal();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildRows();
    void placeRows();
    void refresh();
    void applyColours();

    QString currentId_;
    bool sheet_;
    shell::Appearance& appearance_;
    int rowPixels_;
    std::vector<TerminalThemePtr> matches_;
    int highlight_ = -1;
    bool revealed_ = false;
    bool closing_ = false;
    QPointer<terminal::WindowContext> followed_;

    QLineEdit* search_ = nullptr;
    terminal::ui::GlyphView* searchIcon_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<ThemeRow*> rows_;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* use_ = nullptr;
    QToolButton* close_ = nullptr;
};

// The picker as a frameless dialog above the window's centre, at most kMaxWidth by kMaxHeight.
class ThemePickerDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMaxHeight = 520;
    static constexpr int kWindowMargin = 24;
    // Of the free space, above the centre.
    static constexpr double kAlignment = -0.3;

    ThemePickerDialog(QString currentId, shell::Appearance& appearance, double textSize,
                      QWidget* window);

    ThemePicker* picker() const { return picker_; }
    std::optional<QString> picked() const { return picked_; }
    void placeInWindow();

  private:
    ThemePicker* picker_;
    std::optional<QString> picked_;
};

struct ThemePickerOptions {
    shell::Appearance* appearance = nullptr;           // none: the process's
    platform::AnimationSetting* animations = nullptr;  // none: the desktop's
};

// Opens the picker over `context`'s window (a bottom sheet in a compact one, which its grip
// drags down to close) with the theme on screen as the current one; completes after it closed
// and its result was applied: a kept theme is saved, anything else ends the preview.
QCoro::Task<void> showThemePicker(QWidget* context, ThemePickerOptions options = {});

// The theme row of the appearance settings: which themes serve dark and light, the theme on
// screen with its brightness, and a chevron; a click opens the picker. One line from
// kOneLineWidth wide, else stacked.
class ThemeSetting : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kOneLineWidth = 520;
    static constexpr int kMinHeight = 48;

    explicit ThemeSetting(shell::Appearance* appearance = nullptr, QWidget* parent = nullptr);

    bool oneLine() const { return width() >= kOneLineWidth; }
    QString hintText() const;
    QString valueText() const;
    Brightness shownBrightness() const;
    // The picker a click opens; tests may replace it.
    std::function<QCoro::Task<void>(QWidget*)> picker;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Layout {
        QRectF chevron, icon, label, hint, value, tag;
        bool showIcon = false;
    };
    Layout layout() const { return layoutIn(QSizeF(size())); }
    // The boxes in a row of `size`; the hint's box holds it wrapped to its width.
    Layout layoutIn(QSizeF size) const;
    void refresh();
    QFont sized(double pixels, QFont::Weight weight) const;

    shell::Appearance& appearance_;
    BrightnessTag* tag_;
    core::ListenerList<>::Handle listening_;
    QPointer<terminal::WindowContext> followed_;
};

}  // namespace pm::app::theme
