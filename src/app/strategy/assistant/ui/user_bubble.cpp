/*
 * Shows a message of the trader as a bordered bubble at the trailing side of the column.
 * UserBubble owns the text and the row; the box inside it paints the background and reports the
 * size it would like. Everything visible passes through restyle(), which rewrites the document in
 * the current font and colour and then gives the box its look and natural width, so new text and a
 * new theme take the same path.
 */
#include "app/strategy/assistant/ui/user_bubble.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "app/strategy/assistant/ui/reply_text_area.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

namespace {

using namespace bot_view_style;

constexpr int kBubbleTextSize = 12;
constexpr int kBubblePadX = 10;
constexpr int kBubblePadY = 7;
// Larger than the trailing margin, so even a bubble that fills the row stays visibly set in from
// the leading side.
constexpr int kBubbleLeading = 40;
constexpr int kBubbleTrailing = 12;
constexpr int kBubbleAround = 4;

// The raised, bordered box; as wide as its longest line when the column has room.
class UserBubbleBox : public QWidget {
  public:
    explicit UserBubbleBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("strategy-chat-bubble"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setLook(const QColor& ground, const QColor& border, double radius) {
        ground_ = ground;
        border_ = border;
        radius_ = radius;
        update();
    }
    // updateGeometry() makes the parent layout ask for sizeHint() again; without it the bubble
    // would keep the width of its former text.
    void setNaturalWidth(int width) {
        naturalWidth_ = width;
        updateGeometry();
    }

    // A natural width of 100 gives 100 + 2 * 10 = 120. The height for that width comes from the
    // layout inside the box, so the text area there decides it.
    QSize sizeHint() const override {
        const int width = naturalWidth_ + 2 * kBubblePadX;
        return {width, heightForWidth(width)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath box;
        // Inset by half a pixel because the 1-wide pen is centred on the path: at a width of 100
        // the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100, wholly inside
        // the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.fillPath(box, ground_);
        painter.setPen(QPen(border_, 1));
        painter.drawPath(box);
    }

  private:
    QColor ground_;
    QColor border_;
    double radius_ = 0;
    int naturalWidth_ = 0;
};

// Measures each line between line breaks and keeps the widest, so the font must be the one the
// text is drawn in. A widest line of 80.3 gives 81 + 4 = 85; empty text gives 4.
int bubbleNaturalWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The text edit wraps a line that fills its width exactly: leave it a little room.
    return static_cast<int>(std::ceil(widest)) + 4;
}

}  // namespace

UserBubble::UserBubble(const StrategyUserEntry& entry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strategy-chat-user"));
    auto* row = new QHBoxLayout(this);
    setSideMargins(*row, *this, kBubbleLeading, kBubbleAround, kBubbleTrailing, kBubbleAround);
    row->setSpacing(0);
    // The stretch takes the spare width, pushing the box to the trailing end. When the row is
    // narrower than the box's hint, the box shrinks and its text wraps.
    row->addStretch(1);
    auto* box = new UserBubbleBox(this);
    bubble_ = box;
    auto* inside = bareColumn(box);
    inside->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
    body_ = new ReplyTextArea(box);
    inside->addWidget(body_);
    row->addWidget(box);
    setEntry(entry);
    terminal::WindowContext::keepFollowing(*this, [this] { restyle(); });
}

void UserBubble::setEntry(const StrategyUserEntry& entry) {
    // The empty-document test lets the constructor's first call through even when the entry's text
    // equals the still empty text_, so the look is set at least once.
    if (entry.text == text_ && !body_->document()->isEmpty()) {
        return;
    }
    text_ = entry.text;
    restyle();
}

void UserBubble::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Layout margins are stored as left and right and are not mirrored by Qt, so the unequal
        // sides have to be set anew when the direction flips.
        setSideMargins(*layout(), *this, kBubbleLeading, kBubbleAround, kBubbleTrailing,
                       kBubbleAround);
    }
}

void UserBubble::restyle() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QFont font = interfaceFont(kBubbleTextSize);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(strongText(theme));
    QTextCursor cursor(body_->document());
    // Inserting over a selection replaces it, so the text is not doubled when restyle() runs again
    // for a theme change. The colour sits in the character format, which is why the text is
    // inserted anew.
    cursor.select(QTextCursor::Document);
    cursor.insertText(text_, format);
    // The cast relies on the constructor having put a UserBubbleBox in bubble_.
    auto* box = static_cast<UserBubbleBox*>(bubble_);
    box->setLook(terminal::argb(theme.chrome.raised), terminal::argb(theme.chrome.border),
                 terminal::TerminalRadius::md());
    box->setNaturalWidth(bubbleNaturalWidth(text_, font));
}

}  // namespace pm::app::strategy::ui
