/*
 * Lays out the banner once in the constructor, then puts every text, colour and button state on it
 * through refresh(), which reads the desk's botPaused value, the symbol and the pausing_ flag.
 * refresh() runs at the end of construction, when botPaused reports a change, for a new symbol, on
 * the change events refreshesOn picks, and around a pause request. A click starts pauseBot(), a
 * coroutine that can outlive the widget and so checks for it after the wait. The banner does not
 * mark the bot as paused itself: that look comes from botPaused alone.
 */
#include "app/terminal/ui/ticket/bot_lock_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/icon_label_button.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/view_colors.h"
#include "broker/broker_records.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::strategy {

namespace bot_lock_banner {

constexpr char16_t kBotGlyph = 0xE1BB;    // the bot panel's icon
constexpr char16_t kPauseGlyph = 0xE12E;  // the bot page's pause
constexpr int kIconSize = 16;

// The layout and those nested in it forget the sizes they kept (their own widget's show would).
void forgetSizes(QLayout& layout) {
    // invalidate() drops the cached sizes of this one layout, not of the layouts inside it, hence
    // the walk below. For the banner that means the column first and then its title row.
    layout.invalidate();
    for (int i = 0; i < layout.count(); ++i) {
        // layout() is null for an item that holds a widget or a spacer; those are skipped.
        if (QLayout* inner = layout.itemAt(i)->layout()) {
            forgetSizes(*inner);
        }
    }
}

}  // namespace bot_lock_banner

BotLockBanner::BotLockBanner(terminal::SymbolDesk& desk, QString symbol, bool touch,
                             QWidget* parent)
    : QWidget(parent), desk_(desk), symbol_(std::move(symbol)), touch_(touch) {
    setObjectName(QStringLiteral("bot-lock-banner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    icon_ = new QLabel(QString(QChar(bot_lock_banner::kBotGlyph)), this);
    icon_->setFont(platform::iconFont(QStringLiteral("Lucide"), bot_lock_banner::kIconSize));
    icon_->setTextFormat(Qt::PlainText);
    titleRow->addWidget(icon_);
    // The member is a plain QLabel pointer, but title() and refresh() cast it statically to
    // ElidedLabel, so nothing else may be assigned to it.
    title_ = new terminal::ui::ElidedLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // The stretch gives the title all the width the icon leaves, and a longer text is elided to
    // that width.
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);

    detail_ = new terminal::WrappedLabel(this);
    detail_->setObjectName(QStringLiteral("bot-lock-detail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    QFont small = detail_->font();
    small.setPixelSize(11);
    detail_->setFont(small);
    column->addWidget(detail_);

    button_ = new terminal::IconLabelButton(this);
    button_->setObjectName(QStringLiteral("bot-pause"));
    button_->setFixedHeight(touch_ ? kTouchButtonHeight : kButtonHeight);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button_);
    // The task is handed to core::detach because a click handler cannot await it; what pauseBot()
    // rethrows ends up there, along with this prefix.
    connect(button_, &QPushButton::clicked, this,
            [this] { core::detach(pauseBot(), QStringLiteral("bot: pausing failed: ")); });

    // The callback writes to the labels and the button, so it is registered after they exist. Its
    // handle is the last member and is therefore destroyed first, before QWidget deletes those
    // children.
    pausedListener_ = desk_.botPaused().addListener([this] { refresh(); });
    refresh();
}

BotLockBanner::~BotLockBanner() = default;

void BotLockBanner::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        refresh();
    }
}

QString BotLockBanner::title() const {
    // text() would return the elided form when the banner is narrow, so the full text is read.
    return static_cast<const terminal::ui::ElidedLabel*>(title_)->fullText();
}

QString BotLockBanner::detail() const {
    return detail_->text();
}

void BotLockBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (terminal::ui::refreshesOn(event)) {
        refresh();
    }
}

void BotLockBanner::refresh() {
    const auto& texts = i18n::t().strategyTrading;
    const bool paused = desk_.botPaused().value();
    const terminal::ui::ViewColors colors = terminal::ui::ViewColors::of(this);

    static_cast<terminal::ui::ElidedLabel*>(title_)->setFullText(paused ? texts.paused()
                                                                        : texts.managed());
    detail_->setText(paused ? texts.pausedDetail() : texts.managedDetail({.symbol = symbol_}));
    terminal::setWindowTextColour(icon_, colors.text);
    terminal::setWindowTextColour(title_, colors.text);
    terminal::setWindowTextColour(detail_, colors.secondary);

    button_->setVisible(!paused);
    // While a request runs the button is disabled, so a second click cannot start another
    // pauseBot().
    button_->setEnabled(!pausing_);
    const QString label = pausing_ ? texts.pausing() : texts.pauseBot();
    if (button_->text() != label) {
        button_->setText(label);
    }
    button_->setIcon(terminal::lucideIcon(bot_lock_banner::kPauseGlyph, bot_lock_banner::kIconSize,
                                          colors.text, this));
    // The sheet holds the colours by name, so restyle() sees a different string, and repolishes,
    // only when one of them changed. The selectors use the object name set in the constructor;
    // renaming the button there would drop this style.
    terminal::ui::restyle(
        button_, QStringLiteral("QPushButton#bot-pause { background: transparent; "
                                "border: 1px solid %1; border-radius: 6px; color: %2; }"
                                "QPushButton#bot-pause:disabled { color: %3; }")
                     .arg(colors.border.name(), colors.text.name(), colors.textSoft.name()));
    // Hidden behind the submit button, the banner still sets the height the two share, and Qt
    // tells no layout of a hidden widget's new size: the holder hears of it here.
    if (isHidden() && parentWidget() != nullptr) {
        // The kept sizes go first: the holder asks for the size hint again after updateGeometry()
        // and would otherwise get the one computed for the old text.
        if (QLayout* own = layout()) {
            bot_lock_banner::forgetSizes(*own);
        }
        updateGeometry();
        parentWidget()->updateGeometry();
    }
}

QCoro::Task<void> BotLockBanner::pauseBot() {
    // The banner may be deleted while the coroutine is suspended, for instance when the ticket
    // closes. After the co_await no member may be touched until this pointer has been tested.
    const QPointer<BotLockBanner> self(this);
    pausing_ = true;
    refresh();
    std::exception_ptr passedOn;
    try {
        co_await desk_.pauseBot();
    } catch (const broker::BrokerException&) {
        // The feed's action wrapper has shown it as an error toast.
    } catch (...) {
        // Kept rather than rethrown at once, so that the button is released first; otherwise it
        // would stay disabled with the pausing label.
        passedOn = std::current_exception();
    }
    if (self) {
        // Cleared after success and failure alike. If botPaused is still false at this point, the
        // button is back with its normal label.
        pausing_ = false;
        refresh();
    }
    // Uses only a local of the coroutine, so the exception is passed on even when the banner is
    // gone.
    if (passedOn) {
        std::rethrow_exception(passedOn);
    }
}

}  // namespace pm::app::strategy
