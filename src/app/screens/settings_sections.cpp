/*
 * Shows settings as titled cards of rows, some of them backed by a record on a server. A section
 * paints its own header and card frame and lays its rows out inside; a row pairs label, hint and
 * icon with one control. For push and e-mail, a toggle copies the record on show, changes one
 * field and saves the copy; the record's keeper shows it at once, sends it, and puts fields back
 * after a failure. Sections turn data into visible rows in refresh(). Constructors make the
 * widgets first, because retranslate() and the refresh() it ends in touch nearly all of them.
 */
#include "app/screens/settings_sections.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/chat/chat_controller.h"
#include "app/email/emails.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/push/push.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"
#include "core/detach.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/notification_settings.h"
#include "platform/platform_services.h"

namespace pm::app::screens {

namespace {

using terminal::argb;
using terminal::ui::GlyphView;
using terminal::ui::ToggleSwitch;

constexpr char16_t kBellGlyph = 0xE059;
constexpr char16_t kMailGlyph = 0xE10F;
constexpr char16_t kChatGlyph = 0xE116;

constexpr int kRowInsetX = 16;
constexpr int kRowInsetY = 12;
constexpr int kIconSize = 16;
// Measured on the label block, not the whole row. At exactly 64 pixels the icon's 16 and the gap
// of 8 leave 40 for the label; one pixel less and the icon is hidden.
constexpr int kMinLabelRowForIcon = 64;

// Starts from the parent's font, because the widget's own font is the one an earlier call set
// here; deriving from that would carry old values along. The size is rounded to whole pixels, so
// 13 at a text scale of 1.25 is 16.25 and becomes 16. The floor of 1 is there because Qt refuses a
// pixel size of zero or less.
QFont pixelFont(const QWidget* widget, double pixels, QFont::Weight weight) {
    QFont font =
        widget->parentWidget() != nullptr ? widget->parentWidget()->font() : widget->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return terminal::heldFont(font);
}

// Plain text matters here: these labels also carry other traders' names and e-mail addresses, and
// Qt would otherwise guess the format and could render markup found in them.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new terminal::WrappedLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The starting position is only a placeholder; the section's refresh() sets the real one once it
// knows the value. The key becomes the object name, by which the widget can be found.
ToggleSwitch* makeToggle(const QString& key, QWidget* parent) {
    auto* toggle = new ToggleSwitch(false, parent);
    toggle->setObjectName(key);
    return toggle;
}

// Callers may pass an empty text when their retranslate() fills it in later through
// setButtonText().
QPushButton* textButton(const QString& key, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setFlat(true);
    button->setAccessibleName(text);
    return button;
}

// A button's text and the name assistive tools read for it.
void setButtonText(QAbstractButton* button, const QString& text) {
    button->setText(text);
    button->setAccessibleName(text);
}

// A small spinning ring while a record loads.
class ProgressRing final : public QWidget {
  public:
    explicit ProgressRing(QWidget* parent) : QWidget(parent) {
        setFixedSize(20 + 2 * kRowInsetX, 20 + 2 * kRowInsetX);
        // The timer runs for the widget's whole life, and ticks are ignored while the ring is
        // hidden. At 30 degrees every 50 ms a full turn takes 12 ticks, about 600 ms.
        startTimer(50);
    }
    QColor colour;

  protected:
    void timerEvent(QTimerEvent*) override {
        if (isVisible()) {
            angle_ = (angle_ + 30) % 360;
            update();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 18 pixel box plus half of the 2 pixel pen on each side gives a ring 20 across, which
        // is the 20 the fixed size allows for inside its insets.
        const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // makes the ring turn clockwise. The span of 270 degrees leaves a quarter open, which
        // makes the turning visible.
        painter.drawArc(ring, -angle_ * 16, 270 * 16);
    }

  private:
    int angle_ = 0;
};

// The fields a section's record is saved by, for putting back those of a failed save.
template <typename Record>
struct Field {
    // The section's kind id, matched by fieldOf(). The accessors are plain function pointers, so
    // the lambdas in the tables below cannot capture anything.
    QString id;
    bool (*get)(const Record&);
    void (*set)(Record&, bool);
};

// After a failed save of `sent`: each field the save changed goes back to what the server
// holds, unless a later change of that field is shown.
template <typename Record>
Record restored(Record shown, const Record& sent, const Record& accepted,
                const std::vector<Field<Record>>& fields) {
    // Say the server holds fills off, and the failed save sent it on. If fills still shows on, it
    // goes back to off. If rank was switched on while the save ran, sent and accepted agree about
    // rank, so it stays on. When sent and accepted are equal, nothing changes.
    for (const Field<Record>& field : fields) {
        if (field.get(sent) != field.get(accepted) && field.get(shown) == field.get(sent)) {
            field.set(shown, field.get(accepted));
        }
    }
    return shown;
}

// Every id in NotificationSettings::kinds() needs an entry here, since fieldOf() does not expect a
// miss. The order is free, as entries are found by id.
const std::vector<Field<api::PushSettingsWire>>& pushFields() {
    using R = api::PushSettingsWire;
    // Because an absent strategy value is read as on, absent and an explicit on compare as equal
    // in restored(), and putting the field back writes an explicit value.
    static const std::vector<Field<R>> fields{
        {QStringLiteral("stops"), [](const R& r) { return r.stops; },
         [](R& r, bool v) { r.stops = v; }},
        {QStringLiteral("liquidation"), [](const R& r) { return r.liquidation; },
         [](R& r, bool v) { r.liquidation = v; }},
        {QStringLiteral("fills"), [](const R& r) { return r.fills; },
         [](R& r, bool v) { r.fills = v; }},
        {QStringLiteral("rank"), [](const R& r) { return r.rank; },
         [](R& r, bool v) { r.rank = v; }},
        {QStringLiteral("mentions"), [](const R& r) { return r.mentions; },
         [](R& r, bool v) { r.mentions = v; }},
        // Absent reads as on.
        {QStringLiteral("strategy"), [](const R& r) { return r.strategy.value_or(true); },
         [](R& r, bool v) { r.strategy = v; }},
    };
    return fields;
}

// Holds the switches only. The record's address has no entry, so restored() leaves it as shown.
const std::vector<Field<api::EmailSettingsWire>>& emailFields() {
    using R = api::EmailSettingsWire;
    static const std::vector<Field<R>> fields{
        {QStringLiteral("dailyRecap"), [](const R& r) { return r.dailyRecap; },
         [](R& r, bool v) { r.dailyRecap = v; }},
        {QStringLiteral("weeklyDigest"), [](const R& r) { return r.weeklyDigest; },
         [](R& r, bool v) { r.weeklyDigest = v; }},
        {QStringLiteral("productUpdates"), [](const R& r) { return r.productUpdates; },
         [](R& r, bool v) { r.productUpdates = v; }},
    };
    return fields;
}

// The id must be in the table: the search result is dereferenced without a check. The reference
// points into the table passed in, which for the two tables above is static and lives until the
// program ends.
template <typename Record>
const Field<Record>& fieldOf(const std::vector<Field<Record>>& fields, const QString& id) {
    return *std::find_if(fields.begin(), fields.end(),
                         [&](const Field<Record>& field) { return field.id == id; });
}

}  // namespace

// The soft colour is optional in a theme; one without it uses the chart's normal text colour.
QColor textSoftOf(const TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

// The comparison is strict, so a width exactly at the limit is wide, and so is a width that is not
// a number.
bool settingsNarrow(double width) {
    return !std::isnan(width) && width < kSettingsNarrowWidth;
}

// Returns the unrounded product, for example 19.5 for 13 at a scale of 1.5. Code that sets a font
// size rounds it afterwards, here to 20.
double scaledPixels(const QWidget* widget, double pixels) {
    return pixels * terminal::WindowContext::textScaleOf(widget);
}

// Compares handles without regard to case. The map hands its entries over in order of user id, and
// the stable sort keeps that order among equal handles: "Bob" with id 2 and "bob" with id 1 come
// out as id 1, then id 2, on every refresh.
std::vector<std::pair<QString, QString>> sortedMuted(const std::map<QString, QString>& muted) {
    std::vector<std::pair<QString, QString>> rows(muted.begin(), muted.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second.toLower() < b.second.toLower();
    });
    return rows;
}

// Null when the widget has no window context. The result is a guarded pointer because callers keep
// it across a wait, during which the window may close.
QPointer<terminal::OverlayHost> snackHost(const QWidget* widget) {
    terminal::WindowContext* context = terminal::WindowContext::find(widget);
    return context != nullptr ? &context->overlays() : nullptr;
}

// --- KeptRecord --------------------------------------------------------------------------------

template <typename Record>
KeptRecord<Record>::KeptRecord(QObject* section, Calls calls)
    : section_(section), calls_(std::move(calls)) {}

// Fetches the record and makes it both the shown and the accepted one. A failure sets only
// failed_, so a record already on show stays there.
template <typename Record>
QCoro::Task<void> KeptRecord<Record>::load() {
    // The guard is copied into the coroutine's own frame. The section can be destroyed during the
    // fetch, and the keeper, being its member, goes with it; after the wait the guard has to be
    // checked before any member is touched.
    const QPointer<QObject> section = section_;
    failed_ = false;
    // Refreshing before the fetch lets a retry replace the failure row with the progress ring
    // straight away.
    calls_.refresh();
    try {
        const Record record = co_await calls_.fetch();
        if (!section) {
            co_return;
        }
        shown_ = record;
        accepted_ = record;
    } catch (...) {
        if (!section) {
            co_return;
        }
        failed_ = true;
    }
    calls_.refresh();
}

// The change is shown before the server has answered. At most one pump() runs at a time; changes
// made while it waits only replace shown_ and set pending_. Three toggles during one send
// therefore lead to one further send, which carries the last record. A record must have been given
// or loaded before pump() reads shown_, and the assignment here sees to that.
template <typename Record>
void KeptRecord<Record>::save(Record next) {
    shown_ = std::move(next);
    calls_.refresh();
    // Set before pump() is started: the task begins running at once, and its loop would end
    // immediately if nothing were pending.
    pending_ = true;
    if (!saving_) {
        core::detach(pump(), calls_.saveLog);
    }
}

// Sends until no change is left over. Suppose the server holds everything off, a save with fills
// on is under way, and rank is switched on meanwhile. If the first send fails, fills goes back to
// off and rank stays on, and the next turn sends a record with rank alone switched on.
template <typename Record>
QCoro::Task<void> KeptRecord<Record>::pump() {
    const QPointer<QObject> section = section_;
    saving_ = true;
    while (pending_) {
        // Cleared before the send, not after it, so that a save() arriving during the wait sets it
        // again and gets its own turn of the loop.
        pending_ = false;
        // A copy, because shown_ may change during the wait. What becomes accepted_ must be
        // exactly what was sent.
        const Record sent = *shown_;
        // Made before the wait, while the section surely exists, so it catches the window and the
        // language the change was made in.
        const std::function<void()> notice = calls_.failureNotice();
        bool saved = true;
        try {
            co_await calls_.send(sent);
        } catch (...) {
            saved = false;
        }
        // The keeper died with the section, so from here on not even saving_ may be reset.
        if (!section) {
            co_return;
        }
        if (saved) {
            accepted_ = sent;
            continue;
        }
        // Without any accepted record, sent stands in for it; restore then finds no difference and
        // leaves what is shown untouched.
        shown_ = calls_.restore(*shown_, sent, accepted_.value_or(sent));
        calls_.refresh();
        notice();
    }
    // Nothing is awaited between the loop's last look at pending_ and this line, so on the thread
    // that runs both, a save() cannot fall in between and be left unsent.
    saving_ = false;
}

// The member functions are defined in this source file, so each record type used elsewhere has to
// be instantiated here. Another type needs a line of its own.
template class KeptRecord<api::PushSettingsWire>;
template class KeptRecord<api::EmailSettingsWire>;

namespace {

// A failed save's snack bar in the section's window, its text in the language of the save.
std::function<void()> saveFailedNotice(const QWidget* section, QString text) {
    // The function holds the window's overlay host and the text, not the section. If there was no
    // host, or it has gone since, the call does nothing.
    return [host = snackHost(section), text = std::move(text)] {
        if (host) {
            terminal::showSnackBar(*host, text);
        }
    };
}

}  // namespace

// --- SettingRow --------------------------------------------------------------------------------

SettingRow::SettingRow(char16_t icon, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(kRowInsetX, kRowInsetY, kRowInsetX, kRowInsetY);
    block_ = new QWidget(this);
    auto* blockColumn = new QVBoxLayout(block_);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(2);
    auto* labelLine = new QHBoxLayout();
    labelLine->setSpacing(8);
    icon_ = new GlyphView(icon, kIconSize, block_);
    labelLine->addWidget(icon_, 0, Qt::AlignTop);
    label_ = plainLabel(block_);
    labelLine->addWidget(label_, 1);
    blockColumn->addLayout(labelLine);
    hint_ = plainLabel(block_);
    // Hidden until setTexts() brings a hint, so a row without one leaves no empty line under the
    // label.
    hint_->hide();
    blockColumn->addWidget(hint_);
    // The icon's visibility depends on the width of this block, which changes with the arrangement
    // as well as with the row, so the row watches the block's own resizes.
    block_->installEventFilter(this);
    // A row may have no control, as the e-mail address row does. Otherwise the row becomes the
    // control's parent and so its owner.
    if (control_ != nullptr) {
        control_->setParent(this);
    }
    applyFonts();
    arrange();
}

// No hint hides the hint line, while an empty string would keep it visible and blank. The control
// is named last because its name is taken from the new label.
void SettingRow::setTexts(const QString& label, const std::optional<QString>& hint) {
    labelText_ = label;
    label_->setText(label);
    hint_->setText(hint.value_or(QString()));
    hint_->setVisible(hint.has_value());
    nameControl();
}

// Gives the control the row's label as its name for assistive tools, unless it already has one of
// its own, as a retry button does. Controls named here are remembered: after a language change
// their name is no longer empty, and without the list it would be mistaken for their own and stay
// in the old language.
void SettingRow::nameControl() {
    if (control_ == nullptr) {
        return;
    }
    const bool ours = std::find(named_.begin(), named_.end(), control_) != named_.end();
    if (!ours && !control_->accessibleName().isEmpty()) {
        return;
    }
    control_->setAccessibleName(labelText_);
    if (!ours) {
        named_.emplace_back(control_);
    }
}

void SettingRow::setNarrow(bool narrow) {
    // Arranged again also when unchanged: the control's size policy may have changed.
    narrow_ = narrow;
    arrange();
}

// The control taken out is hidden but stays a child of the row, so it can be put back later, as
// the permission row does with its two buttons. Passing null leaves the row without a control.
void SettingRow::setControl(QWidget* control) {
    if (control == control_) {
        return;
    }
    if (control_ != nullptr) {
        control_->hide();
    }
    control_ = control;
    if (control_ != nullptr) {
        control_->setParent(this);
        nameControl();
    }
    arrange();
}

void SettingRow::setAlwaysWide(bool wide) {
    alwaysWide_ = wide;
    arrange();
}

// Asks for the icon's own hidden flag, so the answer also holds while the row or its page is not
// on screen.
bool SettingRow::iconShown() const {
    return !icon_->isHidden();
}

void SettingRow::arrange() {
    // Deleting a layout item does not delete the widget it held, so the block and the control
    // survive and are added again below.
    while (box_->count() > 0) {
        delete box_->takeAt(0);
    }
    const bool stack = stacked();
    box_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box_->setSpacing(stack ? 10 : 16);
    // Side by side, the block's stretch of 1 gives it the width the control leaves over. Stacked,
    // the stretch would act on the height, so it is 0.
    box_->addWidget(block_, stack ? 0 : 1);
    if (control_ != nullptr) {
        // Stacked, an expanding control gets no alignment and so fills the width, while others
        // keep their size at the leading edge. The policy is read at every arrangement because it
        // may change.
        const bool fills = control_->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
        if (stack) {
            box_->addWidget(control_, 0, fills ? Qt::Alignment() : Qt::AlignLeading);
        } else {
            box_->addWidget(control_, 0, Qt::AlignVCenter);
        }
    }
}

void SettingRow::applyFonts() {
    label_->setFont(pixelFont(label_, scaledPixels(this, 13), QFont::Medium));
    hint_->setFont(pixelFont(hint_, scaledPixels(this, 11), QFont::Normal));
}

void SettingRow::applyTheme(const TerminalTheme& theme) {
    terminal::setWindowTextColour(label_, argb(theme.chrome.text));
    terminal::setWindowTextColour(hint_, textSoftOf(theme));
    icon_->setColor(textSoftOf(theme));
}

bool SettingRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == block_ && event->type() == QEvent::Resize) {
        // The icon only where the label's line has room for it.
        const bool room = block_->width() >= kMinLabelRowForIcon;
        // The two are equal exactly when the icon's state is wrong. At a width of 50 there is no
        // room, and an icon not hidden gives false on both sides, so it is hidden. Leaving a right
        // state alone avoids needless layout work.
        if (icon_->isHidden() == room) {
            icon_->setVisible(room);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels have sizes set explicitly and derived from their parent's font, so a change of
    // the row's font has to be worked into them again.
    if (event->type() == QEvent::FontChange) {
        applyFonts();
    }
}

// --- SettingsSection ---------------------------------------------------------------------------

SettingsSection::SettingsSection(QString title, char16_t icon, std::optional<QString> note,
                                 QWidget* parent)
    : QWidget(parent), title_(std::move(title)), icon_(icon), note_(std::move(note)) {
    auto* column = new QVBoxLayout(this);
    // Decided before the margins are set, since headerHeight() reads it.
    noteBelow_ = noteBelow(width());
    column->setContentsMargins(0, headerHeight() + 8, 0, 28);
    column->setSpacing(0);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("settings-card"));
    cardLayout_ = new QVBoxLayout(card_);
    // One pixel on each side keeps the rows off the border that paintEvent() draws along the
    // card's edge.
    cardLayout_->setContentsMargins(1, 1, 1, 1);
    cardLayout_->setSpacing(0);
    column->addWidget(card_);
    setAccessibleName(title_);
}

// Never lower than the header icon's 14 pixels, even when a small text scale makes the title's
// font lower than that.
int SettingsSection::lineHeight() const {
    return std::max(QFontMetrics(titleFont()).height(), 14);
}

int SettingsSection::headerHeight() const {
    return noteBelow_ ? 2 * lineHeight() : lineHeight();
}

void SettingsSection::setTitle(QString title, std::optional<QString> note) {
    title_ = std::move(title);
    note_ = std::move(note);
    setAccessibleName(title_);
    // A longer title or note may need the second line.
    applyFonts();
}

// Puts a child at the end of the card with a divider of its own above it. The first one gets a
// divider too; updateDividers() decides which are seen, so children can be hidden and shown
// freely.
void SettingsSection::addChild(QWidget* child) {
    auto* divider = new QWidget(card_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    cardLayout_->addWidget(divider);
    child->setParent(card_);
    cardLayout_->addWidget(child);
    children_.emplace_back(divider, child);
    // Rows may come long after setNarrow() and applyTheme() have run, as the muted traders' rows
    // do, so a new row takes the values the section holds now.
    if (auto* row = qobject_cast<SettingRow*>(child)) {
        row->setNarrow(narrow_);
        row->applyTheme(theme_);
    }
    updateDividers();
}

// Takes out a child together with its divider; a widget that was not added is ignored. Both are
// hidden at once but deleted later, because the removal may be running inside a click on a button
// of that very child.
void SettingsSection::removeChild(QWidget* child) {
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [&](const auto& entry) { return entry.second == child; });
    if (found == children_.end()) {
        return;
    }
    for (QWidget* widget : {found->first, found->second}) {
        widget->hide();
        widget->deleteLater();
    }
    children_.erase(found);
    updateDividers();
}

// Shows a divider between visible children only. With children hidden, shown, shown, the second
// gets none, as nothing visible stands above it, and the third gets one. It tests the hidden flag,
// not actual visibility, so it also works while the page is off screen. It must run again after a
// child is shown or hidden.
void SettingsSection::updateDividers() {
    bool first = true;
    for (const auto& [divider, child] : children_) {
        const bool shown = !child->isHidden();
        divider->setVisible(shown && !first);
        first = first && !shown;
    }
}

// Makes a styled label that the caller still has to add. It is kept in notes_ for later theme and
// font changes, and removeChild() does not take it out, so use this for labels that live as long
// as the section.
QLabel* SettingsSection::noteLabel(const QString& text) {
    auto* label = plainLabel(card_);
    label->setText(text);
    label->setContentsMargins(kRowInsetX, kRowInsetX, kRowInsetX, kRowInsetX);
    label->setFont(pixelFont(label, scaledPixels(this, 11), QFont::Normal));
    terminal::setWindowTextColour(label, textSoftOf(theme_));
    notes_.push_back(label);
    return label;
}

// The surrounding box takes the card's width and centres the ring, which has a fixed size. The
// object name is how applyTheme() finds the ring again.
QWidget* SettingsSection::progressRing() {
    auto* box = new QWidget(card_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* ring = new ProgressRing(box);
    ring->setObjectName(QStringLiteral("settings-progress"));
    ring->colour = textSoftOf(theme_);
    row->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}

void SettingsSection::setNarrow(bool narrow) {
    narrow_ = narrow;
    for (SettingRow* row : findChildren<SettingRow*>()) {
        row->setNarrow(narrow);
    }
}

void SettingsSection::applyTheme(const TerminalTheme& theme) {
    // Kept for paintEvent() and for rows, notes and rings made later.
    theme_ = theme;
    for (SettingRow* row : findChildren<SettingRow*>()) {
        row->applyTheme(theme);
    }
    for (QLabel* note : notes_) {
        terminal::setWindowTextColour(note, textSoftOf(theme));
    }
    for (const auto& [divider, child] : children_) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, argb(theme.chrome.divider));
        divider->setPalette(palette);
    }
    for (QWidget* ring : findChildren<QWidget*>(QStringLiteral("settings-progress"))) {
        // The class has no meta-object of its own, so qobject_cast cannot be used. The cast relies
        // on this object name being given to progress rings only.
        static_cast<ProgressRing*>(ring)->colour = textSoftOf(theme);
    }
    // The header and the card's frame are painted by the section itself and would otherwise keep
    // the old colours.
    update();
}

void SettingsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    if (event->type() == QEvent::FontChange) {
        applyFonts();
    }
}

// Works out the note's place first, because the height reserved for the header depends on it; then
// it sets the margin and the notes' fonts to match.
void SettingsSection::applyFonts() {
    noteBelow_ = noteBelow(width());
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        column->setContentsMargins(0, headerHeight() + 8, 0, 28);
    }
    for (QLabel* note : notes_) {
        note->setFont(pixelFont(note, scaledPixels(this, 11), QFont::Normal));
    }
    update();
}

QFont SettingsSection::titleFont() const {
    QFont font = this->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(scaledPixels(this, 10)))));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QFont SettingsSection::noteFont() const {
    QFont font = titleFont();
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Tells whether title and note are too wide for one line. Of the width, 20 go to the icon and its
// gap and 12 to the space between the texts. At 300 that leaves 268: a title of 100 and a note of
// 150 need 252 and fit, while a note of 170 needs 272 and moves below. The title is measured in
// capitals because that is how it is painted.
bool SettingsSection::noteBelow(int width) const {
    if (!note_) {
        return false;
    }
    const double free = std::max(0.0, width - 20.0 - 12.0);
    return QFontMetricsF(titleFont()).horizontalAdvance(title_.toUpper()) + 1 +
               QFontMetricsF(noteFont()).horizontalAdvance(*note_) + 1 >
           free;
}

void SettingsSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a change of the answer calls for new margins, so ordinary resizing does not set them
    // each time.
    if (noteBelow(width()) != noteBelow_) {
        applyFonts();
    }
}

void SettingsSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor faint = argb(theme_.chrome.textFaint);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int line = lineHeight();
    // The header: icon, 6, the title in capitals; the note at the end where both fit side by
    // side, else on a line of its own under the title.
    const QRectF iconBox(rtl ? width() - 14 : 0, 0, 14, line);
    terminal::ui::drawGlyph(painter, iconBox, icon_, faint, 14);
    const QFont title = titleFont();
    const QFont note = noteFont();
    const bool below = noteBelow_;
    // The gap of 12 counts only when both texts share the line. At a width of 300 with a title of
    // 100, free is 268, the title's box runs from 20 to 121, and the note gets 167 starting at
    // 133, just 12 after the title. These numbers must stay in step with noteBelow().
    const double free = std::max(0.0, width() - 20.0 - (note_ && !below ? 12.0 : 0.0));
    const double titleNeed = QFontMetricsF(title).horizontalAdvance(title_.toUpper()) + 1;
    const double titleWidth = !note_ || below ? free : titleNeed;
    const QRectF titleBox(rtl ? width() - 20 - titleWidth : 20, 0, titleWidth, line);
    painter.setFont(title);
    painter.setPen(faint);
    // Absolute: the painter would mirror them once more in a right-to-left widget.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    painter.drawText(titleBox, start | Qt::AlignVCenter, title_.toUpper());
    if (note_) {
        painter.setFont(note);
        if (below) {
            const QRectF noteBox(rtl ? 0 : 20, line, std::max(0.0, width() - 20.0), line);
            terminal::drawWrappedText(painter, noteBox, start | Qt::AlignVCenter, *note_);
        } else {
            const double noteWidth = free - titleWidth;
            const QRectF noteBox(rtl ? 0 : width() - noteWidth, 0, noteWidth, line);
            painter.drawText(noteBox, end | Qt::AlignVCenter, *note_);
        }
    }
    // The card.
    const double radius = theme_.radii().lg;
    painter.setPen(QPen(argb(theme_.chrome.border), 1.0));
    painter.setBrush(argb(theme_.chrome.background));
    // The half pixel inset centres the one pixel pen on the card's outermost pixels, which keeps
    // the straight edges sharp and inside the card.
    painter.drawRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                            radius);
}

// --- NotificationSettings ----------------------------------------------------------------------

const std::vector<QString>& NotificationSettings::kinds() {
    // This order is the order of the rows, and retranslate() pairs its labels with it by position.
    // The ids are also the keys into pushFields().
    static const std::vector<QString> ids{
        QStringLiteral("stops"), QStringLiteral("liquidation"), QStringLiteral("fills"),
        QStringLiteral("rank"),  QStringLiteral("mentions"),    QStringLiteral("strategy"),
    };
    return ids;
}

NotificationSettings::NotificationSettings(push::Push& push, bool showStrategy, QWidget* parent,
                                           platform::NotificationSettingsLink* desktopSettings)
    : SettingsSection(i18n::t().settings.notifications.title(), kBellGlyph, std::nullopt, parent),
      push_(push),
      desktopSettings_(desktopSettings != nullptr
                           ? *desktopSettings
                           : *platform::PlatformServices::instance().notificationSettings),
      showStrategy_(showStrategy),
      record_(this,
              {.fetch = [this] { return push_.settings(); },
               .send = [this](api::PushSettingsWire record) { return push_.setSettings(record); },
               .restore =
                   [](const auto& shown, const auto& sent, const auto& accepted) {
                       return restored(shown, sent, accepted, pushFields());
                   },
               .refresh = [this] { refresh(); },
               .failureNotice =
                   [this] {
                       return saveFailedNotice(this, i18n::t().settings.notifications.saveFailed());
                   },
               .saveLog = QStringLiteral("push: saving settings: ")}) {
    setObjectName(QStringLiteral("settings-notifications"));
    turnOn_ = new QPushButton(this);
    turnOn_->setObjectName(QStringLiteral("settings-push-turn-on"));
    turnOn_->setProperty("filled", true);
    connect(turnOn_, &QPushButton::clicked, this, [this] {
        core::detach(push_.requestPermission(), QStringLiteral("push: permission request: "));
    });
    openSettings_ = new QPushButton(this);
    openSettings_->setObjectName(QStringLiteral("settings-push-open-settings"));
    openSettings_->setProperty("filled", true);
    connect(openSettings_, &QPushButton::clicked, this, [this] { desktopSettings_.open(); });
    // One of the two at a time: refresh() puts in the one the permission asks for.
    permission_ = new SettingRow(kBellGlyph, turnOn_);
    permission_->setObjectName(QStringLiteral("settings-push-permission"));
    addChild(permission_);

    retry_ = textButton(QStringLiteral("settings-push-retry"), QString(), this);
    connect(retry_, &QPushButton::clicked, this,
            [this] { core::detach(load(), QStringLiteral("push: loading settings: ")); });
    loadFailed_ = new SettingRow(kBellGlyph, retry_);
    addChild(loadFailed_);
    ring_ = progressRing();
    addChild(ring_);

    for (const QString& id : kinds()) {
        ToggleSwitch* toggle = makeToggle(QStringLiteral("settings-push-") + id, this);
        toggle->onToggled = [this, id](bool on) {
            // Without a loaded record there is nothing to change a field of. Otherwise the whole
            // record is copied and saved with this one field altered, starting from what is shown,
            // so earlier changes still on their way are included.
            if (!record_.shown()) {
                return;
            }
            api::PushSettingsWire next = *record_.shown();
            fieldOf(pushFields(), id).set(next, on);
            save(next);
        };
        auto* row = new SettingRow(kBellGlyph, toggle);
        addChild(row);
        rows_[id] = row;
        toggles_[id] = toggle;
    }
    listening_ = push_.addListener([this] { refresh(); });
    // Comes after the loop above, since it sets the texts of every kind's row and ends in
    // refresh(), which sets the toggles.
    retranslate();
    core::detach(load(), QStringLiteral("push: loading settings: "));
}

NotificationSettings::~NotificationSettings() = default;

// Affects the row only. The strategy value stays in the record and goes along with each save of
// another switch.
void NotificationSettings::setShowStrategy(bool show) {
    if (showStrategy_ != show) {
        showStrategy_ = show;
        refresh();
    }
}

bool NotificationSettings::permissionOff() const {
    const push::PushPermission permission = push_.permission();
    return permission == push::PushPermission::notAsked ||
           permission == push::PushPermission::denied ||
           permission == push::PushPermission::blocked;
}

// Null for an id that is not one of kinds().
ToggleSwitch* NotificationSettings::toggle(const QString& id) const {
    const auto found = toggles_.find(id);
    return found != toggles_.end() ? found->second : nullptr;
}

void NotificationSettings::retranslate() {
    const auto& texts = i18n::t().settings.notifications;
    setTitle(texts.title(), std::nullopt);
    // The buttons get their names before any row's setTexts() runs. A row names a control whose
    // name is still empty, so in the other order the retry button would be read out as the row's
    // label.
    setButtonText(turnOn_, texts.turnOn());
    setButtonText(openSettings_, texts.openSettings());
    setButtonText(retry_, i18n::t().common.retry());
    loadFailed_->setTexts(texts.loadFailed(), std::nullopt);
    // Matched to kinds() by position: a new kind needs its texts at the same place here, or the
    // rows are labelled wrongly and the loop reads past the end.
    const std::pair<QString, QString> labels[] = {
        {texts.stops(), texts.stopsHint()},       {texts.liquidation(), texts.liquidationHint()},
        {texts.fills(), texts.fillsHint()},       {texts.rank(), texts.rankHint()},
        {texts.mentions(), texts.mentionsHint()}, {texts.strategy(), texts.strategyHint()},
    };
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        rows_[kinds()[i]]->setTexts(labels[i].first, labels[i].second);
    }
    refresh();
}

void NotificationSettings::refresh() {
    const auto& texts = i18n::t().settings.notifications;
    const bool off = permissionOff();
    const bool notAsked = push_.permission() == push::PushPermission::notAsked;
    permission_->setVisible(off);
    // Turned off: the hint names the desktop's settings and their page, in the desktop's own
    // words (the page in ours where the desktop names it nowhere), and the button opens them; a
    // desktop without settings we know gets neither.
    const std::optional<platform::NotificationSettingsNames> place =
        off && !notAsked ? desktopSettings_.names(
                               i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()))
                         : std::nullopt;
    permission_->setTexts(
        texts.permissionOff(),
        place ? std::optional<QString>(texts.linuxSettings(
                    {.page = place->page.value_or(texts.title()), .settings = place->settings}))
              : std::nullopt);
    // Visibility is set after the exchange, because setControl() hides the button it takes out,
    // and Qt hides a widget that is given a new parent.
    permission_->setControl(notAsked ? turnOn_ : openSettings_);
    turnOn_->setVisible(notAsked);
    openSettings_->setVisible(place.has_value());
    // With no record, either the failure row or the ring is shown, never both. Once there is a
    // record, both stay hidden, even if a later load fails.
    loadFailed_->setVisible(!record_.shown() && record_.failed());
    ring_->setVisible(!record_.shown() && !record_.failed());
    for (const QString& id : kinds()) {
        const bool shown =
            record_.shown().has_value() && (id != QLatin1String("strategy") || showStrategy_);
        rows_[id]->setVisible(shown);
        if (record_.shown()) {
            toggles_[id]->setOn(fieldOf(pushFields(), id).get(*record_.shown()));
        }
    }
    // Has to follow all the visibility changes above, since it reads the children's hidden flags.
    updateDividers();
}

// --- EmailSettings -----------------------------------------------------------------------------

const std::vector<QString>& EmailSettings::kinds() {
    // As with the push kinds, the order sets the rows and must match the labels in retranslate(),
    // and each id needs an entry in emailFields().
    static const std::vector<QString> ids{QStringLiteral("dailyRecap"),
                                          QStringLiteral("weeklyDigest"),
                                          QStringLiteral("productUpdates")};
    return ids;
}

EmailSettings::EmailSettings(email::Emails& emails, QWidget* parent)
    : SettingsSection(i18n::t().settings.emails.title(), kMailGlyph, std::nullopt, parent),
      emails_(emails),
      record_(
          this,
          {.fetch = [this] { return emails_.settings(); },
           .send = [this](api::EmailSettingsWire record) { return emails_.setSettings(record); },
           .restore =
               [](const auto& shown, const auto& sent, const auto& accepted) {
                   return restored(shown, sent, accepted, emailFields());
               },
           .refresh = [this] { refresh(); },
           .failureNotice =
               [this] { return saveFailedNotice(this, i18n::t().settings.emails.saveFailed()); },
           .saveLog = QStringLiteral("emails: saving settings: ")}) {
    setObjectName(QStringLiteral("settings-emails"));
    retry_ = textButton(QStringLiteral("settings-email-retry"), QString(), this);
    connect(retry_, &QPushButton::clicked, this,
            [this] { core::detach(load(), QStringLiteral("emails: loading settings: ")); });
    loadFailed_ = new SettingRow(kMailGlyph, retry_);
    addChild(loadFailed_);
    ring_ = progressRing();
    addChild(ring_);
    address_ = new SettingRow(kMailGlyph, nullptr);
    // This row has no control that would need a line of its own.
    address_->setAlwaysWide(true);
    addChild(address_);
    for (const QString& id : kinds()) {
        ToggleSwitch* toggle = makeToggle(QStringLiteral("settings-email-") + id, this);
        toggle->onToggled = [this, id](bool on) {
            if (!record_.shown()) {
                return;
            }
            api::EmailSettingsWire next = *record_.shown();
            fieldOf(emailFields(), id).set(next, on);
            save(next);
        };
        auto* row = new SettingRow(kMailGlyph, toggle);
        addChild(row);
        rows_[id] = row;
        toggles_[id] = toggle;
    }
    accountNote_ = noteLabel(QString());
    addChild(accountNote_);
    // Fills in the texts left empty above and ends in refresh(), so all the rows and the note must
    // exist by now.
    retranslate();
    core::detach(load(), QStringLiteral("emails: loading settings: "));
}

void EmailSettings::retranslate() {
    const auto& texts = i18n::t().settings.emails;
    setTitle(texts.title(), std::nullopt);
    setButtonText(retry_, i18n::t().common.retry());
    loadFailed_->setTexts(texts.loadFailed(), std::nullopt);
    const std::pair<QString, QString> labels[] = {
        {texts.dailyRecap(), texts.dailyRecapHint()},
        {texts.weeklyDigest(), texts.weeklyDigestHint()},
        {texts.productUpdates(), texts.productUpdatesHint()},
    };
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        rows_[kinds()[i]]->setTexts(labels[i].first, labels[i].second);
    }
    accountNote_->setText(texts.accountEmails());
    refresh();
}

ToggleSwitch* EmailSettings::toggle(const QString& id) const {
    const auto found = toggles_.find(id);
    return found != toggles_.end() ? found->second : nullptr;
}

// Runs whenever the record's keeper reports a change and after a change of language. The address
// row, the switches and the note appear together once there is a record; until then the card holds
// only the ring or the failure row.
void EmailSettings::refresh() {
    const auto& texts = i18n::t().settings.emails;
    loadFailed_->setVisible(!record_.shown() && record_.failed());
    ring_->setVisible(!record_.shown() && !record_.failed());
    address_->setVisible(record_.shown().has_value());
    accountNote_->setVisible(record_.shown().has_value());
    if (record_.shown()) {
        // A record may come without an address. The same row then says so, under another object
        // name, so the two states can be told apart from outside.
        if (record_.shown()->address) {
            address_->setObjectName(QStringLiteral("settings-email-address"));
            // The address is the sign-in's: plain text, isolated in right-to-left languages.
            address_->setTexts(
                texts.sentTo({.address = i18n::Fmt::current().ltr(*record_.shown()->address)}),
                texts.sentToHint());
        } else {
            address_->setObjectName(QStringLiteral("settings-email-no-address"));
            address_->setTexts(texts.noAddress(), texts.noAddressHint());
        }
    }
    for (const QString& id : kinds()) {
        rows_[id]->setVisible(record_.shown().has_value());
        if (record_.shown()) {
            toggles_[id]->setOn(fieldOf(emailFields(), id).get(*record_.shown()));
        }
    }
    updateDividers();
}

// --- ChatSettings ------------------------------------------------------------------------------

ChatSettings::ChatSettings(chat::ChatRoomSettings& chat, QWidget* parent)
    : SettingsSection(i18n::t().settings.chat.title(), kChatGlyph, std::nullopt, parent),
      chat_(chat) {
    setObjectName(QStringLiteral("settings-chat"));
    // A row takes a single control, so the retry button and the switch share this container.
    auto* control = new QWidget(this);
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    retry_ = textButton(QStringLiteral("settings-share-trades-retry"), QString(), control);
    connect(retry_, &QPushButton::clicked, this, [this] { chat_.rereadShareTrades(); });
    line->addWidget(retry_);
    share_ = makeToggle(QStringLiteral("settings-share-trades"), control);
    share_->onToggled = [this](bool on) {
        core::detach(setShare(on), QStringLiteral("chat: sharing trades: "));
    };
    line->addWidget(share_);
    shareRow_ = new SettingRow(kChatGlyph, control);
    addChild(shareRow_);
    empty_ = noteLabel(QString());
    addChild(empty_);
    listening_ = chat_.addListener([this] { refresh(); });
    retranslate();
}

void ChatSettings::retranslate() {
    const auto& texts = i18n::t().settings.chat;
    setTitle(texts.title(), std::nullopt);
    setButtonText(retry_, i18n::t().common.retry());
    // The row names only the container, and the switch inside it needs a name of its own.
    share_->setAccessibleName(texts.shareTrades());
    shareRow_->setTexts(texts.shareTrades(), texts.shareTradesHint());
    empty_->setText(texts.mutedEmpty());
    refresh();
}

void ChatSettings::refresh() {
    const std::optional<bool> flag = chat_.shareTrades();
    // Until the server has answered, the switch shows on and cannot be used.
    share_->setOn(flag.value_or(true));
    share_->setEnabled(flag.has_value());
    // This tests whether there is an answer, not what it says: a known "off" also hides the
    // button.
    retry_->setVisible(!flag && chat_.shareTradesReadFailed());

    // The muted rows are made anew on every refresh instead of being compared with the list. The
    // old pointers are dropped right after, as the rows are already waiting to be deleted.
    for (SettingRow* row : muted_) {
        removeChild(row);
    }
    muted_.clear();
    const auto muted = sortedMuted(chat_.mutedHandles());
    empty_->setVisible(muted.empty());
    const auto& texts = i18n::t().settings.chat;
    for (const auto& [userId, handle] : muted) {
        auto* unmute =
            textButton(QStringLiteral("settings-unmute-") + userId, texts.unmute(), this);
        // The id is copied into the handler, since the sorted list it comes from is gone once
        // refresh() returns.
        connect(unmute, &QPushButton::clicked, this, [this, id = userId] { chat_.unmute(id); });
        auto* row = new SettingRow(kUserGlyph, unmute);
        row->setObjectName(QStringLiteral("settings-muted-") + userId);
        // Another trader's name: plain text, isolated in right-to-left languages.
        row->setTexts(i18n::Fmt::current().ltr(QStringLiteral("@") + handle), texts.mutedHint());
        addChild(row);
        muted_.push_back(row);
    }
    // With nobody muted no addChild() call follows the change of the empty note's visibility, so
    // the dividers are worked out once more here.
    updateDividers();
}

QCoro::Task<void> ChatSettings::setShare(bool share) {
    // The guard, the window's host and the text are all taken before the wait, as the section may
    // be gone after it. The text thus stays in the language the switch was used in.
    QPointer<ChatSettings> self(this);
    const QPointer<terminal::OverlayHost> host = snackHost(this);
    const QString failedText = i18n::t().settings.chat.saveFailed();
    try {
        co_await chat_.setShareTrades(share);
    } catch (...) {
        // The failure is logged even when the section has gone; the message on screen needs both
        // the section and its window.
        core::logFailure(QStringLiteral("chat: sharing trades failed: "), std::current_exception());
        if (self && host) {
            terminal::showSnackBar(*host, failedText);
        }
    }
}

}  // namespace pm::app::screens
