/*
 * Draws a chart's interval control: quick chips for favourites, an anchor button and a drop-down
 * of minute and hour intervals. Choices go out through `onSelected`; the marked interval moves
 * when the owner calls `setCurrent`. Stars, removals and folded sections are written to the shared
 * `IntervalPrefs`, whose listener runs `refresh` for the chips and anchor and `rebuildPanel` for
 * the open drop-down. Both discard old widgets through `retire`, because the click being handled
 * may come from one of them, while rows that still fit are reused so that a selection change can
 * fade.
 */
#include "app/terminal/ui/chart_controls/interval_menu.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/chart_controls/custom_interval_dialog.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/animation_setting.h"

namespace pm::app::terminal::ui {

using chart_controls::compareIntervals;
using chart_controls::intervalLongLabel;
using chart_controls::IntervalPrefs;
using chart_controls::intervalSectionLabel;
using market::Timeframe;

namespace {

// The row heights also size the add entry and the rows' size hints, so the lines of the drop-down
// match; the compact values apply when `isCompact` holds.
constexpr int kIntervalRowHeight = 34;
constexpr int kIntervalCompactRowHeight = 44;
constexpr int kIconButton = 28;
constexpr int kCompactIconButton = 44;
constexpr QRgb kFavoriteAmber = 0xFFF7A600;

// The window's width decides when no WindowContext is found for the widget.
bool isCompact(const QWidget* widget) {
    const WindowContext* context = WindowContext::find(widget);
    return context ? context->isCompact()
                   : widget->window()->width() < WindowContext::kCompactWidth;
}

// A painted button: a text, an optional trailing glyph and an optional fill.
class TextButton : public QAbstractButton {
  public:
    // Gets the antialiased painter and the button itself, so a closure need not hold a pointer to
    // the button it paints. Unset, the button stays blank.
    std::function<void(QPainter&, TextButton&)> paint;
    // Returned as the size hint. A change after the button has joined a layout needs
    // `updateGeometry`, as `refresh` does for the anchor.
    QSize hint{0, 0};
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return hint; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (paint)
            paint(painter, *this);
    }
};

// Removes a widget that may be running its own click handler: out of sight and of the tree
// now, deleted once control is back in the event loop.
void retire(QWidget* widget) {
    // `rebuildPanel` passes a layout item's widget unchecked, and that is null for an item such as
    // a spacer.
    if (!widget)
        return;
    widget->hide();
    // Off its parent, the widget also leaves the host's layout and child lookups, so a replacement
    // with the same object name does not compete with it until the deletion.
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

IntervalIconButton::IntervalIconButton(char16_t glyph, int size, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

// The button follows neither theme nor selection by itself: its row pushes the colour in from
// `IntervalRow::refresh`. Until the first call `color_` is an invalid colour.
void IntervalIconButton::setLook(const QColor& color, bool heavy) {
    color_ = color;
    heavy_ = heavy;
    update();
}

void IntervalIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawGlyph(painter, rect(), glyph_, color_, 16, heavy_);
}

// Which buttons exist, and their size, is settled here and stays fixed for the row's life; `fits`
// tests for just that. The click handlers keep `prefs` by reference.
IntervalRow::IntervalRow(Args args, IntervalPrefs& prefs, platform::AnimationSetting* animations,
                         QWidget* parent)
    : QAbstractButton(parent),
      args_(std::move(args)),
      animations_(animations ? animations : &platform::AnimationSetting::desktop()) {
    const QString code = args_.interval.code();
    setObjectName(QStringLiteral("interval-row-") + code);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(args_.compact ? kIntervalCompactRowHeight : kIntervalRowHeight);
    setMouseTracking(true);
    const int button = args_.compact ? kCompactIconButton : kIconButton;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 2, 0);
    row->setSpacing(0);
    // The stretch pushes the buttons to the trailing end. The name has no widget of its own;
    // `paintEvent` draws it into the room before them.
    row->addStretch(1);
    const Timeframe interval = args_.interval;
    if (args_.custom) {
        remove_ = new IntervalIconButton(glyph::close, button, this);
        remove_->setObjectName(QStringLiteral("interval-remove-") + code);
        // With `prefs` as context the connection ends when it is destroyed. The handler holds the
        // interval by value and no row pointer, since the change may retire this very row during
        // the click.
        connect(remove_, &QAbstractButton::clicked, &prefs,
                [&prefs, interval] { prefs.removeCustom(interval); });
        row->addWidget(remove_);
    }
    if (args_.showFavorites) {
        star_ = new IntervalIconButton(glyph::star, button, this);
        star_->setObjectName(QStringLiteral("interval-star-") + code);
        connect(star_, &QAbstractButton::clicked, &prefs,
                [&prefs, interval] { prefs.toggleFavorite(interval); });
        row->addWidget(star_);
    }
    // A new row shows its state at once; only later changes fade.
    fill_ = args_.selected ? 1.0 : 0.0;
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fill_ = value.toDouble();
        update();
    });
    refresh();
}

IntervalRow::~IntervalRow() = default;

// Selection and favourite are left out because `apply` can change them in place. The compared
// fields decide what the constructor built: starring an interval keeps its row, while a switch to
// compact needs a new one with larger buttons.
bool IntervalRow::fits(const Args& args) const {
    return args.interval == args_.interval && args.custom == args_.custom &&
           args.showFavorites == args_.showFavorites && args.compact == args_.compact;
}

// The selection is compared before `args_` is overwritten, or no change would be seen. `refresh`
// runs even for equal states, as the language may have changed the texts.
void IntervalRow::apply(const Args& args) {
    const bool selectionMoved = args.selected != args_.selected;
    args_ = args;
    if (selectionMoved)
        fadeTo(args_.selected ? 1.0 : 0.0);
    refresh();
}

// Runs from the fill as it stands, not from the opposite end, so a reversal does not jump: a row
// deselected at 0.4 goes from 0.4 to 0 over the full 200 ms. A hidden row, or one with animations
// off, takes the target at once.
void IntervalRow::fadeTo(double target) {
    fade_->stop();
    if (!animations_->enabled() || !isVisible()) {
        fill_ = target;
        update();
        return;
    }
    fade_->setStartValue(fill_);
    fade_->setEndValue(target);
    fade_->start();
}

QSize IntervalRow::sizeHint() const {
    // The column has 4 px margins on both sides, so a row is 232 - 8 = 224 px wide.
    return {IntervalMenu::kPanelWidth - 8,
            args_.compact ? kIntervalCompactRowHeight : kIntervalRowHeight};
}

// Brings texts, button visibility and colours in line with `args_` and the hover state. Every
// change to either has to end here, since the buttons keep the last look they were given.
void IntervalRow::refresh() {
    const auto& texts = i18n::t().chart.interval;
    setText(intervalLongLabel(i18n::t(), args_.interval));
    setAccessibleName(text());
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    // A selected row is filled with the strong text colour, so its label and icons switch to the
    // panel colour to stay readable.
    const QColor label = args_.selected ? style.panel : style.textStrong;
    if (remove_) {
        remove_->setToolTip(texts.remove());
        remove_->setAccessibleName(remove_->toolTip());
        remove_->setVisible(revealed());
        remove_->setLook(label, false);
    }
    if (star_) {
        star_->setToolTip(args_.favorite ? texts.removeFavorite() : texts.addFavorite());
        star_->setAccessibleName(star_->toolTip());
        // The star of a favourite shows without hover, marking it in the list; other stars wait
        // until the row is revealed.
        star_->setVisible(args_.favorite || revealed());
        QColor soft = label;
        soft.setAlphaF(soft.alphaF() * 0.7);
        star_->setLook(args_.favorite ? QColor::fromRgba(kFavoriteAmber) : soft, args_.favorite);
    }
    update();
}

// Moving on to the row's own star or remove button does not count as leaving the row, so the
// buttons stay up while the pointer is over them.
void IntervalRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    refresh();
}

void IntervalRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    refresh();
}

void IntervalRow::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill_ > 0) {
        QColor background = style.textStrong;
        background.setAlphaF(background.alphaF() * static_cast<float>(fill_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(rect(), style.radiusSm, style.radiusSm);
    }
    // The label takes the row but its margins and the buttons at its trailing end, which a
    // right-to-left row lays out at its left.
    const bool mirrored = isRightToLeft();
    // Visible buttons cut the label short; hidden ones give their room back. In a 224 px row with
    // both 28 px buttons shown, the star starts at 194 and the remove button at 166, so the label
    // runs from 10 to 165 and is elided to 156 px.
    QRect label = rect().adjusted(mirrored ? 2 : 10, 0, mirrored ? -10 : -2, 0);
    for (const QWidget* button : {static_cast<QWidget*>(remove_), static_cast<QWidget*>(star_)}) {
        if (!button || !button->isVisible())
            continue;
        if (mirrored)
            label.setLeft(std::max(label.left(), button->geometry().right() + 1));
        else
            label.setRight(std::min(label.right(), button->x() - 1));
    }
    const QFont font = fontAtPixels(this->font(), 13, QFont::Normal);
    painter.setFont(font);
    painter.setPen(args_.selected ? style.panel : style.textStrong);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}

AnchorParts anchorParts(const QRect& button, std::optional<int> textWidth,
                        Qt::LayoutDirection direction) {
    // Left to right: 6 px, the label, 4 px, the 16 px chevron, 4 px (the button's hint); a
    // button laid out wider keeps the room at its end.
    const QRect area = button.adjusted(6, 0, -4, 0);
    // The 26 px hint of an anchor without a label leaves 26 - 6 - 4 = 16 px here, just the
    // chevron's width.
    if (!textWidth) {
        return {.text = std::nullopt, .chevron = QStyle::visualRect(direction, button, area)};
    }
    // `QRect::right()` is the last pixel inside, so adding 5 leaves 4 px free. A 30 px label in a
    // 60 px button covers 6 to 35 and the chevron 40 to 55, with 4 px left over; mirrored, the
    // chevron covers 4 to 19 and the label 24 to 53.
    const QRect text(area.left(), area.top(), *textWidth, area.height());
    const QRect chevron(text.right() + 5, area.top(), 16, area.height());
    return {.text = QStyle::visualRect(direction, button, text),
            .chevron = QStyle::visualRect(direction, button, chevron)};
}

// `args.prefs` must be set, as it is used here without a check. The anchor has to exist before the
// first `refresh`, which casts `anchor_` back to `TextButton`.
IntervalMenu::IntervalMenu(Args args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("interval-menu"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    auto* anchor = new TextButton(this);
    anchor->setObjectName(QStringLiteral("interval-button"));
    anchor->setCursor(Qt::PointingHandCursor);
    anchor->paint = [this](QPainter& painter, TextButton& button) {
        const ChartControlsStyle style = ChartControlsStyle::of(&button);
        const QFont font = fontAtPixels(button.font(), 13, QFont::Bold);
        const AnchorParts parts = anchorParts(
            button.rect(),
            button.text().isEmpty()
                ? std::nullopt
                : std::optional<int>(QFontMetrics(font).horizontalAdvance(button.text())),
            button.layoutDirection());
        if (parts.text) {
            painter.setFont(font);
            painter.setPen(style.textStrong);
            // `visualAlignment` has already turned left into right for a right-to-left button;
            // `AlignAbsolute` keeps the painter from mirroring it a second time.
            painter.drawText(*parts.text,
                             QStyle::visualAlignment(button.layoutDirection(), Qt::AlignLeft) |
                                 Qt::AlignAbsolute | Qt::AlignVCenter,
                             button.text());
        }
        drawGlyph(painter, parts.chevron, popup_ ? glyph::chevronUp : glyph::chevronDown,
                  style.textStrong, 16);
    };
    connect(anchor, &QAbstractButton::clicked, this, &IntervalMenu::togglePanel);
    anchor_ = anchor;
    row_->addWidget(anchor_);
    // One preference can show in both places: a new favourite adds a chip and fills a star.
    // `rebuildPanel` returns at once while no drop-down exists.
    prefsListener_ = args_.prefs->addListener([this] {
        refresh();
        rebuildPanel();
    });
    refresh();
    // Texts are copied into the widgets when they are built or refreshed, so a new language has to
    // pass through both again.
    WindowContext::followLanguage(*this, [this] {
        refresh();
        rebuildPanel();
    });
}

IntervalMenu::~IntervalMenu() {
    // Deleted while the members still exist, because the handlers of its rows and headers reach
    // into `args_`.
    if (popup_)
        delete popup_.data();
}

bool IntervalMenu::compact() const {
    return isCompact(this);
}

void IntervalMenu::setCurrent(const Timeframe& current) {
    if (current == args_.current)
        return;
    args_.current = current;
    refresh();
    rebuildPanel();
}

// Updates the anchor and makes the chips anew. Chips exist just when there are favourites;
// otherwise the anchor carries the current interval's label itself.
void IntervalMenu::refresh() {
    const auto& t = i18n::t();
    const std::vector<Timeframe> favorites =
        args_.showFavorites ? args_.prefs->favorites() : std::vector<Timeframe>{};
    std::vector<Timeframe> quick = favorites;
    // The current interval joins the chips even when it is no favourite, so the row always shows
    // what is selected: favourites of 5 minutes and 1 hour with a current of 15 minutes give three
    // chips. With no favourites it is not added.
    if (!quick.empty() && std::find(quick.begin(), quick.end(), args_.current) == quick.end())
        quick.push_back(args_.current);
    std::stable_sort(quick.begin(), quick.end(), [](const Timeframe& a, const Timeframe& b) {
        return compareIntervals(a, b) < 0;
    });

    auto* anchor = static_cast<TextButton*>(anchor_);
    anchor->setToolTip(t.chart.interval.tooltip());
    anchor->setAccessibleName(anchor->toolTip());
    anchor->setText(favorites.empty() ? args_.current.label() : QString());
    const QFontMetrics metrics(fontAtPixels(font(), 13, QFont::Bold));
    // The 30 px are the 6, 4, 16 and 4 px that `anchorParts` places around and after the label,
    // and 26 is the same without label and gap. The bold 13 px font must match the one the anchor
    // paints with, or the label would not fit its room.
    anchor->hint = {favorites.empty() ? metrics.horizontalAdvance(anchor->text()) + 30 : 26, 28};
    anchor->updateGeometry();
    anchor->update();

    // Quick chips: one per interval of the quick list.
    for (auto& [code, chip] : chips_)
        retire(chip);
    chips_.clear();
    const bool compactRow = compact();
    int index = 0;
    for (const Timeframe& interval : quick) {
        auto* chip = new TextButton(this);
        const QString code = interval.code();
        chip->setObjectName(QStringLiteral("interval-quick-") + code);
        chip->setText(interval.label());
        chip->setToolTip(intervalLongLabel(t, interval));
        chip->setAccessibleName(chip->toolTip());
        chip->setCheckable(true);
        chip->setChecked(interval == args_.current);
        chip->setCursor(Qt::PointingHandCursor);
        // Measured in bold, the weight of a checked chip, so the width is the same whether or not
        // the chip is selected. A 20 px label gives 34 px, or the minimum of 44 in a compact
        // window.
        const QFontMetrics chipMetrics(fontAtPixels(font(), 12, QFont::Bold));
        chip->hint = {
            std::max(compactRow ? 44 : 0, chipMetrics.horizontalAdvance(chip->text()) + 14), 26};
        chip->paint = [](QPainter& painter, TextButton& button) {
            const ChartControlsStyle style = ChartControlsStyle::of(&button);
            if (button.isChecked()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(style.highlight);
                painter.drawRoundedRect(button.rect(), style.radiusSm, style.radiusSm);
            }
            painter.setFont(
                fontAtPixels(button.font(), 12, button.isChecked() ? QFont::Bold : QFont::Medium));
            painter.setPen(button.isChecked() ? style.textStrong : style.textSoft);
            painter.drawText(button.rect(), Qt::AlignCenter, button.text());
        };
        connect(chip, &QAbstractButton::clicked, this, [this, interval] {
            if (args_.onSelected)
                args_.onSelected(interval);
        });
        // The running index keeps the chips in sorted order ahead of the anchor, which stays last.
        // Without an alignment a compact chip fills the row's height; otherwise it keeps its own
        // and is centred.
        row_->insertWidget(index++, chip, 0, compactRow ? Qt::Alignment() : Qt::AlignVCenter);
        chips_[code] = chip;
    }
}

QWidget* IntervalMenu::panel() const {
    return popup_.data();
}

void IntervalMenu::closePanel() {
    if (popup_)
        popup_->close();
}

// The column must exist before `rebuildPanel` fills it, and it is filled before `showBelow`, so
// the drop-down opens at its final size.
void IntervalMenu::togglePanel() {
    if (popup_) {
        closePanel();
        return;
    }
    rows_.clear();  // the rows of an earlier drop-down went with it
    popup_ = new ChartPopup(this);
    popup_->setObjectName(QStringLiteral("interval-panel"));
    popup_->setFixedWidth(kPanelWidth);
    panelColumn_ = new QVBoxLayout(popup_);
    panelColumn_->setContentsMargins(4, 4, 4, 4);
    panelColumn_->setSpacing(0);
    // The chevron's direction depends on `popup_`, so the anchor is repainted on closing as well
    // as on opening.
    connect(popup_, &ChartPopup::closed, anchor_, qOverload<>(&QWidget::update));
    rebuildPanel();
    popup_->showBelow(anchor_, 4);
    anchor_->update();
}

// Takes the column apart and lays it out again from the preferences. Old rows are looked up by
// interval code; one that fits is updated and put back, and whatever remains unclaimed at the end
// is retired.
void IntervalMenu::rebuildPanel() {
    if (!popup_)
        return;
    // Rows stay, to be taken up again below; everything else is made anew.
    while (QLayoutItem* item = panelColumn_->takeAt(0)) {
        if (!qobject_cast<IntervalRow*>(item->widget()))
            retire(item->widget());
        // `takeAt` hands the item over to the caller; deleting it does not delete its widget, so
        // the rows live on.
        delete item;
    }
    std::map<QString, IntervalRow*> previous;
    previous.swap(rows_);
    const auto& t = i18n::t();
    const bool compactRows = compact();
    const int rowHeight = compactRows ? kIntervalCompactRowHeight : kIntervalRowHeight;
    QWidget* host = popup_;

    auto* add = new TextButton(host);
    add->setObjectName(QStringLiteral("interval-add-custom"));
    add->setText(t.chart.interval.addCustomMenu());
    add->setAccessibleName(add->text());
    add->hint = {kPanelWidth - 8, rowHeight};
    add->setFixedHeight(rowHeight);
    add->paint = [](QPainter& painter, TextButton& button) {
        const ChartControlsStyle style = ChartControlsStyle::of(&button);
        const Qt::LayoutDirection direction = button.layoutDirection();
        drawGlyph(painter,
                  QStyle::visualRect(direction, button.rect(), QRect(8, 0, 16, button.height())),
                  glyph::plus, style.textStrong, 16);
        painter.setFont(fontAtPixels(button.font(), 13, QFont::Normal));
        painter.setPen(style.textStrong);
        painter.drawText(
            QStyle::visualRect(direction, button.rect(), button.rect().adjusted(32, 0, -4, 0)),
            Qt::AlignLeft | Qt::AlignVCenter, button.text());
    };
    // A slot cannot await, so the coroutine is handed to `core::detach`.
    connect(add, &QAbstractButton::clicked, this,
            [this] { core::detach(addCustom(), QStringLiteral("interval menu: ")); });
    panelColumn_->addWidget(add);

    for (const market::IntervalSection& section : market::intervalSections()) {
        // Titles are compared, stored in the preferences and used in object names as untranslated
        // keys; `intervalSectionLabel` supplies the text to show.
        if (section.title != u"Minutes" && section.title != u"Hours")
            continue;
        std::vector<Timeframe> rows = section.intervals;
        // Custom intervals are mixed into the section they belong to before sorting, so they stand
        // among the built-in ones rather than at the end. The stable sort leaves equal entries in
        // the order they were added.
        for (const Timeframe& custom : args_.prefs->custom()) {
            if (custom.section() == section.title)
                rows.push_back(custom);
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Timeframe& a, const Timeframe& b) {
            return compareIntervals(a, b) < 0;
        });
        panelColumn_->addWidget(new ChartDivider(Qt::Horizontal, 9, host));
        const bool folded = args_.prefs->collapsed().contains(section.title);
        auto* header = new TextButton(host);
        header->setObjectName(QStringLiteral("interval-section-") + section.title);
        header->setText(intervalSectionLabel(t, section.title).toUpper());
        header->setAccessibleName(header->text());
        header->setCheckable(true);
        header->setChecked(folded);
        header->hint = {kPanelWidth - 8, 28};
        header->paint = [](QPainter& painter, TextButton& button) {
            const ChartControlsStyle style = ChartControlsStyle::of(&button);
            QFont font = fontAtPixels(button.font(), 11, QFont::DemiBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            painter.setFont(font);
            painter.setPen(style.textSoft);
            const Qt::LayoutDirection direction = button.layoutDirection();
            // The text stops 24 px before the end, where the chevron begins: in a 224 px header
            // the text has 10 to 199 and the chevron 200 to 215.
            painter.drawText(
                QStyle::visualRect(direction, button.rect(), button.rect().adjusted(10, 0, -24, 0)),
                Qt::AlignLeft | Qt::AlignVCenter, button.text());
            drawGlyph(painter,
                      QStyle::visualRect(direction, button.rect(),
                                         QRect(button.width() - 24, 0, 16, button.height())),
                      button.isChecked() ? glyph::chevronDown : glyph::chevronUp, style.textSoft,
                      14);
        };
        const QString name = section.title;
        // The click changes just the preference; the listener set in the constructor rebuilds the
        // panel. The name is copied because `section` does not outlive the loop.
        connect(header, &QAbstractButton::clicked, this,
                [this, name] { args_.prefs->toggleSection(name); });
        panelColumn_->addWidget(header);
        // Rows of a folded section stay in `previous` and are retired below, so unfolding makes
        // new ones.
        if (folded)
            continue;
        for (const Timeframe& interval : rows) {
            const IntervalRow::Args rowArgs{
                .interval = interval,
                .selected = interval == args_.current,
                .favorite = args_.showFavorites && args_.prefs->isFavorite(interval),
                .showFavorites = args_.showFavorites,
                .custom = args_.prefs->isCustom(interval),
                .compact = compactRows};
            const QString code = interval.code();
            IntervalRow* row = nullptr;
            // Claimed rows leave `previous`, which keeps them from being retired. A row found by
            // code but with other buttons stays there and is replaced.
            if (auto kept = previous.find(code);
                kept != previous.end() && kept->second->fits(rowArgs)) {
                row = kept->second;
                previous.erase(kept);
                row->apply(rowArgs);
            } else {
                row = new IntervalRow(rowArgs, *args_.prefs, args_.animations, host);
                // Connected at creation only. A reused row keeps its handler, and connecting it
                // again would report one click twice.
                connect(row, &QAbstractButton::clicked, this,
                        [this, interval] { select(interval); });
            }
            panelColumn_->addWidget(row);
            rows_[code] = row;
        }
    }
    for (auto& [code, row] : previous)
        retire(row);
    // The width is fixed, so this fits the height to the rows now listed.
    popup_->adjustSize();
}

// The menu's own `current` is left alone here; it moves when the owner answers with `setCurrent`.
void IntervalMenu::select(const Timeframe& interval) {
    closePanel();
    if (args_.onSelected)
        args_.onSelected(interval);
}

QCoro::Task<void> IntervalMenu::addCustom() {
    closePanel();
    QPointer<IntervalMenu> self(this);
    const std::optional<Timeframe> interval = co_await showAddCustomIntervalDialog(this);
    // The menu may be destroyed while the dialog is open, so nothing of `this` is touched before
    // the guard is checked. An empty result adds and selects nothing.
    if (!self || !interval)
        co_return;
    // Stored before it is reported, so the preferences already know the interval when the owner
    // reacts to the selection.
    args_.prefs->addCustom(*interval);
    if (args_.onSelected)
        args_.onSelected(*interval);
}

}  // namespace pm::app::terminal::ui
