#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <optional>
#include <vector>

#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::terminal {

// A label whose text, where it wraps, is set in lines that end only where the language shown
// lets a line end (wrapLines): words, figures with their units and names stay whole, and the
// text itself stays as written (its accessible name and a copy of it hold nothing else). Without
// word wrap, or holding markup, a pixmap or selectable text, it is a QLabel as any other.
//
// Its plain text may hold spans of a colour and weight of their own; a span with an anchor is a
// link, underlined, that the pointer and the keyboard (Tab between links, Return or Space) open
// through QLabel::linkActivated with the anchor.
class WrappedLabel : public QLabel {
    Q_OBJECT

  public:
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        // Invalid: the label's colour.
        QColor colour;
        // None: the label's weight.
        std::optional<int> weight;
        // Empty: no link.
        QString anchor;
    };

    explicit WrappedLabel(QWidget* parent = nullptr);
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    // The text with its spans, as plain text.
    void setSpannedText(const QString& text, std::vector<Span> spans);
    const std::vector<Span>& spans() const { return spans_; }
    // Each line's pitch as a share of the font's line spacing (1: the font's own lines).
    void setLineHeight(qreal share);

    // Whether the label sets its lines itself (it wraps plain text).
    bool setsItsLines() const;
    // The lines as they are laid out in the label, for probes: each line's text.
    QStringList shownLines() const;
    // Where a character of the text is drawn (the middle of its cell), for tests and probes.
    QPoint pointOf(qsizetype position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    // The wrapped text as the label now shows it (its text, font, direction and language).
    WrappedText& wrapped() const;
    Qt::LayoutDirection textDirection() const;
    // The room the text has horizontally and the extra the label adds around it.
    struct Box {
        int hextra = 0;
        int vextra = 0;
    };
    Box box() const;
    QSize sizeForWidth(int width) const;
    // Where the text stands in the label, and its alignment as seen.
    QRect textRect() const;
    Qt::Alignment shownAlignment() const;
    QPointF textOrigin() const;
    const Span* linkAt(QPoint point) const;
    std::vector<const Span*> links() const;
    void focusLink(std::optional<std::size_t> index);

    mutable WrappedText wrapped_;
    // The text the spans are ranges of; another text set drops them.
    QString spannedText_;
    mutable bool formatsSet_ = false;
    std::vector<Span> spans_;
    std::optional<qreal> lineShare_;
    // The link the keyboard is on, by its place among the links.
    std::optional<std::size_t> focusedLink_;
    const Span* pressed_ = nullptr;
};

}  // namespace pm::app::terminal
