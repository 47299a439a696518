#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/chat/ui/chat_presenter.h"

namespace pm::app::chat {

// A paragraph of outside text with some ranges styled and some tappable: painted with a text
// layout over format ranges (never read as markup), wrapped to the width on 16-pixel lines.
// The pointer turns into a hand over a range that runs something.
class LinkedText : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLineHeight = 16;

    struct Look {
        QFont font;
        QColor colour;
        QColor linkColour;
        QColor mentionColour;
        QColor mineColour;
        QColor mineBackground;
    };
    struct Content {
        LinkedTextSource source;
        // The actions of the explicit links, by index.
        std::vector<std::function<void()>> linkActions;
        std::function<void(const QString& symbol)> onSymbol;
        // Off: the surrounding direction.
        bool detectDirection = false;
    };

    explicit LinkedText(QWidget* parent = nullptr);

    void setContent(Content content);
    void setLook(Look look);
    const QString& text() const { return content_.source.text; }
    const std::vector<LinkedRange>& ranges() const { return ranges_; }
    Qt::LayoutDirection textDirection() const;
    // The range under a point, or none.
    const LinkedRange* rangeAt(QPoint point) const;
    // Runs what the range does (nothing for a mention).
    void activate(const LinkedRange& range) const;
    // Where a character of the text is drawn (the middle of its cell), for tests and probes.
    QPoint pointOf(int position) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void relayout();
    // The layout of the text, its font, direction and formats, once after each change.
    void prepare() const;
    // Lays the layout out at `width`; its height.
    int layOut(int width) const;
    // The layout laid out at `width`, as it is drawn and read.
    void layOutAt(int width) const;

    Content content_;
    Look look_;
    std::vector<LinkedRange> ranges_;
    mutable QTextLayout layout_;
    mutable bool prepared_ = false;
    mutable int laidWidth_ = -1;
    // The heights of the last widths asked.
    mutable std::vector<std::pair<int, int>> heights_;
    const LinkedRange* pressed_ = nullptr;
};

}  // namespace pm::app::chat
