#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QString>
#include <functional>

#include "app/fonts/fonts.h"
#include "app/fonts/ui/font_picker.h"
#include "core/observable.h"

namespace pm::app::fonts {

class FontLoader;

// The font row of the appearance settings: the label and hint, the current font's label in its
// own face, and a chevron to the end side. A click opens the picker; a picked font is loaded
// before it is chosen, and one that cannot be loaded leaves the choice as it was and sends
// loadFailed with "Couldn't load <font>." for the window's snack bar.
class FontSetting : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kHeight = 56;

    explicit FontSetting(FontChoice choice = FontChoice::appearance(), FontLoader* loader = nullptr,
                         QWidget* parent = nullptr);

    // What a click does; completes when the choice is made, dismissed or refused.
    QCoro::Task<void> choose();
    // The picker it opens; tests replace it.
    using Picker = std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString)>;
    void setPicker(Picker picker) { picker_ = std::move(picker); }

    // The trailing label and whether it is drawn in the font's own face.
    QString currentLabel() const;
    bool drawsCurrentInOwnFace() const;
    QSize sizeHint() const override;
    // Tall enough for the hint wrapped to the width the row gets.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  signals:
    void loadFailed(const QString& message);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    // The column of the label and the hint in a row `width` wide, in left-to-right terms.
    static QRect textColumn(int width, int height);

    FontChoice choice_;
    FontLoader& loader_;
    Picker picker_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::fonts
