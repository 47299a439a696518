#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/clock.h"
#include "core/observable.h"

namespace pm::app::chat {

class ChatController;

// The "@" being typed before the caret: the handle's first characters and where the "@" is.
struct TypedMention {
    QString prefix;
    int start = 0;
    friend bool operator==(const TypedMention&, const TypedMention&) = default;
};

// The mention being typed, on the text before the caret: an "@" that follows no handle
// character, then 1 to 39 handle characters up to the caret.
std::optional<TypedMention> typedMention(const QString& text, int selectionStart, int selectionEnd);

// The chat panel's composer without its widgets: the text and selection, the counter, the
// mention suggestions with their 200 ms look-up, and sending with its error. Lengths are UTF-16
// units. Notifies on every change. Main thread only.
class ChatComposer : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr int kMaxLength = 280;
    static constexpr int kCounterFrom = 240;
    static constexpr std::size_t kMaxSuggestions = 8;
    static constexpr std::chrono::milliseconds kLookUpDelay{200};

    struct Services {
        std::function<QCoro::Task<api::ChatItemWire>(QString)> send;
        std::function<QCoro::Task<std::vector<QString>>(QString)> handles;
        core::TimerFactory& timers;
    };
    // Sends and looks up through `chat`.
    static Services servicesOf(ChatController& chat, core::TimerFactory& timers);

    explicit ChatComposer(Services services, QObject* parent = nullptr);
    ~ChatComposer() override;

    const QString& text() const { return text_; }
    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    // Empty below 240 characters, then the characters left.
    QString counter() const;
    bool sending() const { return sending_; }
    const std::optional<QString>& error() const { return error_; }
    const std::vector<QString>& suggestions() const { return suggestions_; }
    int generation() const { return generation_; }
    std::optional<TypedMention> typed() const;

    // The field's edit: a text beyond 280 loses what was put in before the caret past the limit,
    // at whole characters. Returns the text and caret kept (the field takes them back when they
    // differ).
    struct Edit {
        QString text;
        int selectionStart = 0;
        int selectionEnd = 0;
    };
    Edit edit(QString text, int selectionStart, int selectionEnd);
    // Puts "@handle " in place of the mention being typed, the caret after the space. False
    // (nothing changes) without a typed mention or when the text would pass 280.
    bool insert(const QString& handle);
    // Sends the trimmed text; nothing when it is empty or a send runs. Completes when done;
    // never fails (a failure becomes the error).
    QCoro::Task<void> send();

  private:
    void onTyped();
    QCoro::Task<void> lookUp(QString prefix, int generation);
    void changed();

    Services services_;
    QString text_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    bool sending_ = false;
    std::optional<QString> error_;
    std::vector<QString> suggestions_;
    int generation_ = 0;
    core::Timer lookUpTimer_;
};

}  // namespace pm::app::chat
