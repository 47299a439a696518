#include "app/chat/ui/chat_composer.h"

#include <QPointer>
#include <QRegularExpression>

#include "app/chat/chat_controller.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "core/detach.h"

namespace pm::app::chat {

std::optional<TypedMention> typedMention(const QString& text, int selectionStart,
                                         int selectionEnd) {
    static const QRegularExpression typing(
        QStringLiteral("(?<![A-Za-z0-9_.@-])@([A-Za-z0-9][A-Za-z0-9_-]{0,38})$"));
    if (selectionStart != selectionEnd || selectionStart < 0 || selectionStart > text.size()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = typing.match(text.left(selectionStart));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return TypedMention{.prefix = match.captured(1),
                        .start = static_cast<int>(match.capturedStart())};
}

ChatComposer::Services ChatComposer::servicesOf(ChatController& chat, core::TimerFactory& timers) {
    const QPointer<ChatController> guard(&chat);
    return Services{
        .send = [guard](QString text) -> QCoro::Task<api::ChatItemWire> {
            if (!guard) {
                throw std::logic_error("the floor chat is gone");
            }
            return guard->send(std::move(text));
        },
        .handles = [guard](QString prefix) -> QCoro::Task<std::vector<QString>> {
            if (!guard) {
                throw std::logic_error("the floor chat is gone");
            }
            return guard->handles(std::move(prefix));
        },
        .timers = timers,
    };
}

ChatComposer::ChatComposer(Services services, QObject* parent)
    : core::ChangeNotifier(parent), services_(std::move(services)) {}

ChatComposer::~ChatComposer() = default;

QString ChatComposer::counter() const {
    const auto length = text_.size();
    if (length < kCounterFrom) {
        return {};
    }
    return i18n::Fmt::current().number(
        static_cast<double>(std::max<qsizetype>(0, kMaxLength - length)), 0);
}

std::optional<TypedMention> ChatComposer::typed() const {
    return typedMention(text_, selectionStart_, selectionEnd_);
}

ChatComposer::Edit ChatComposer::edit(QString text, int selectionStart, int selectionEnd) {
    if (text.size() > kMaxLength) {
        // What was put in ends at the caret: drop its last characters, never half a pair.
        const int excess = static_cast<int>(text.size()) - kMaxLength;
        int cut = selectionEnd - excess;
        if (cut > 0 && cut < text.size() && text.at(cut - 1).isHighSurrogate() &&
            text.at(cut).isLowSurrogate()) {
            --cut;
        }
        if (cut < 0) {
            // Not an insertion before the caret: keep the text as it was.
            return {text_, selectionStart_, selectionEnd_};
        }
        text = text.left(cut) + text.mid(selectionEnd);
        selectionStart = selectionEnd = cut;
        if (text.size() > kMaxLength) {
            return {text_, selectionStart_, selectionEnd_};
        }
    }
    const bool same =
        text == text_ && selectionStart == selectionStart_ && selectionEnd == selectionEnd_;
    text_ = std::move(text);
    selectionStart_ = selectionStart;
    selectionEnd_ = selectionEnd;
    if (!same) {
        onTyped();
        changed();
    }
    return {text_, selectionStart_, selectionEnd_};
}

bool ChatComposer::insert(const QString& handle) {
    const std::optional<TypedMention> mention = typed();
    if (!mention) {
        return false;
    }
    const QString inserted = u'@' + handle + u' ';
    const QString next = text_.left(mention->start) + inserted + text_.mid(selectionEnd_);
    if (next.size() > kMaxLength) {
        return false;
    }
    const int caret = mention->start + static_cast<int>(inserted.size());
    edit(next, caret, caret);
    return true;
}

void ChatComposer::onTyped() {
    lookUpTimer_.cancel();
    const int generation = ++generation_;
    const std::optional<TypedMention> mention = typed();
    if (!mention) {
        suggestions_.clear();
        return;
    }
    lookUpTimer_ =
        services_.timers.singleShot(kLookUpDelay, [this, prefix = mention->prefix, generation] {
            core::detach(lookUp(prefix, generation),
                         QStringLiteral("chat: the handle look-up failed: "));
        });
}

QCoro::Task<void> ChatComposer::lookUp(QString prefix, int generation) {
    const QPointer<ChatComposer> self(this);
    std::vector<QString> answer;
    try {
        answer = co_await services_.handles(std::move(prefix));
    } catch (...) {
        answer.clear();  // a failed look-up shows no suggestions
    }
    if (!self || generation != generation_) {
        co_return;
    }
    if (answer.size() > kMaxSuggestions) {
        answer.resize(kMaxSuggestions);
    }
    suggestions_ = std::move(answer);
    changed();
}

QCoro::Task<void> ChatComposer::send() {
    const QString trimmed = text_.trimmed();
    if (trimmed.isEmpty() || sending_) {
        co_return;
    }
    const QPointer<ChatComposer> self(this);
    sending_ = true;
    error_.reset();
    changed();
    std::optional<QString> failure;
    bool sent = false;
    try {
        co_await services_.send(trimmed);
        sent = true;
    } catch (const api::ChatRefusedException& refusal) {
        failure = i18n::chatRefusalText(refusal);
    } catch (...) {
        failure = i18n::t().chat.sendFailed();
    }
    if (!self) {
        co_return;
    }
    sending_ = false;
    error_ = failure;
    if (sent) {
        edit(QString(), 0, 0);
    }
    changed();
}

void ChatComposer::changed() {
    notifyListeners();
}

}  // namespace pm::app::chat
