/*
 * Shows one tool call as an icon beside a wrapping text. The entry held by the widget is the
 * single source: refresh() derives the object name, icon, colours and wording from it, together
 * with the current theme and language. It runs at construction, when setEntry brings a different
 * result, and as the callback registered with the window context.
 */
#include "app/strategy/assistant/ui/tool_line.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/chat_entry_texts.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

namespace {

using namespace bot_view_style;

constexpr int kToolLineSide = 12;
constexpr int kToolLineAround = 2;
constexpr int kToolLineIconSize = 12;
constexpr int kToolLineGap = 6;
constexpr int kToolLineTextSize = 11;

// Lucide glyphs: a list, a checked circle, a line chart, a question, a page, a warning.
char16_t toolLineGlyph(ToolLineIcon icon) {
    // There is no default case, so a compiler that checks enum switches can point out a new icon
    // without a glyph. The failed icon, and any value not listed, falls through to the warning
    // glyph.
    switch (icon) {
        case ToolLineIcon::listContracts:
            return 0xE106;
        case ToolLineIcon::checkStrategy:
            return 0xE226;
        case ToolLineIcon::backtest:
            return 0xE2A5;
        case ToolLineIcon::explainTrade:
            return 0xE082;
        case ToolLineIcon::botReport:
            return 0xE0CC;
        case ToolLineIcon::failed:
            break;
    }
    return 0xE193;
}

// A result without a tool gets the bare prefix as its key.
QString toolLineKey(const StrategyToolResult& result) {
    return QStringLiteral("strategy-tool-") +
           (result.tool ? strategyToolId(*result.tool) : QString());
}

}  // namespace

ToolLine::ToolLine(const StrategyToolEntry& entry, QWidget* parent)
    : QWidget(parent), entry_(entry) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kToolLineSide, kToolLineAround, kToolLineSide, kToolLineAround);
    row->setSpacing(kToolLineGap);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("strategy-tool-icon"));
    icon_->setFixedSize(kToolLineIconSize, kToolLineIconSize);
    text_ = terminal::plainLabel(this);
    text_->setWordWrap(true);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // Both labels must exist by now, as refresh() dereferences them.
    refresh();
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
}

void ToolLine::setEntry(const StrategyToolEntry& entry) {
    // A tool call's record does not change once made; the list sets it on every change.
    const StrategyToolResult& now = entry_.result;
    // These three fields decide whether the line is redrawn; a difference elsewhere in the entry
    // is dropped and the old entry kept. If the line comes to show another field, compare it here
    // too.
    if (entry.result.tool == now.tool && entry.result.ok == now.ok &&
        entry.result.content == now.content) {
        return;
    }
    entry_ = entry;
    refresh();
}

QString ToolLine::text() const {
    return text_->text();
}

void ToolLine::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const StrategyToolResult& result = entry_.result;
    // Set on each refresh because setEntry may bring a result of another tool, and the key has to
    // follow it.
    setObjectName(toolLineKey(result));
    const ToolLineIcon icon = toolLineIcon(result);
    // Only the icon takes the warning colour; the text keeps the soft colour even for a failed
    // call.
    const QColor colour =
        icon == ToolLineIcon::failed ? terminal::argb(theme.chrome.warning) : softText(theme);
    icon_->setPixmap(assistantGlyphIcon(toolLineGlyph(icon), colour, kToolLineIconSize, *this)
                         .pixmap(kToolLineIconSize, kToolLineIconSize));
    icon_->setProperty("failed", icon == ToolLineIcon::failed);
    terminal::setLabelLook(text_, interfaceFont(kToolLineTextSize), softText(theme));
    text_->setText(toolLineText(i18n::t(), i18n::Fmt::current(), result));
}

}  // namespace pm::app::strategy::ui
