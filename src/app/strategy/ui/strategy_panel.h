#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/strategy_panel_model.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;

namespace pm::core {
class Clock;
}

namespace pm::strategy_language {
struct InputStatement;
}

// The strategy on the bot page: a header with the unsaved row, Discard, Save and the choice of
// view; the rules in plain language with sliders for the inputs, or the text in the editor.
// Every view reads the strategy controller and redraws when it changes.
namespace pm::app::strategy {

class BotCaption;
class StrategyController;
class StrategyEditor;

// What the owner of the bot actions hands the strategy views.
struct StrategyPanelOptions {
    // The view to open with.
    StrategyView view = StrategyView::english;
    // Puts the pending version into effect; none: ask, then rebalance now.
    std::function<void()> applyNow;
    // The time the pending notice counts from; none: the system clock.
    core::Clock* clock = nullptr;
};

// The rules of a strategy by section, each rule as a sentence after a faint dot.
class RuleList : public QWidget {
    Q_OBJECT

  public:
    RuleList(std::vector<api::StrategyRuleWire> rules, bool hideInputs, QWidget* parent = nullptr);

    // Rebuilds only when the rules or the choice differ.
    void setRules(std::vector<api::StrategyRuleWire> rules, bool hideInputs);
    // The sentences shown, in order ("rule-<i>").
    std::vector<QWidget*> ruleViews() const;

  private:
    void rebuild();

    std::vector<api::StrategyRuleWire> rules_;
    bool hideInputs_;
    QVBoxLayout* column_;
};

// One input of the strategy: its name, a slider and its value. Moving the slider reports the
// number it stands for; the value shown follows the InputSliderShape it was last given.
class InputSlider : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kNameWidth = 110;
    static constexpr int kValueWidth = 56;

    InputSlider(InputSliderShape shape, std::function<void(double)> onChanged,
                QWidget* parent = nullptr);

    // Moves the slider without reporting it.
    void setShape(InputSliderShape shape);
    const InputSliderShape& shape() const { return shape_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }

  private:
    void refreshLook();

    InputSliderShape shape_;
    std::function<void(double)> onChanged_;
    QLabel* name_;
    QSlider* slider_;
    QLabel* value_;
};

// "v5 takes over at the next rebalance, 14:00. Until then the bot trades v4." with, when
// offered, "Apply v5 now".
class PendingVersionNotice : public QWidget {
    Q_OBJECT

  public:
    PendingVersionNotice(StrategyController& controller, StrategyPanelOptions options,
                         QWidget* parent = nullptr);

    void setVersion(std::int64_t version, bool showApply);
    QLabel* label() const { return label_; }
    QPushButton* applyButton() const { return apply_; }

  private:
    void refresh();

    StrategyController& controller_;
    StrategyPanelOptions options_;
    std::int64_t version_ = 0;
    bool showApply_ = false;
    QLabel* label_;
    QPushButton* apply_;
};

// The strategy as plain-language rules, the inputs' sliders and the contracts waiting to enter.
class StrategyEnglish : public QWidget {
    Q_OBJECT

  public:
    StrategyEnglish(StrategyController& controller, StrategyPanelOptions options,
                    QWidget* parent = nullptr);

    void refresh();

    PendingVersionNotice* pendingNotice() const { return pending_; }
    QLabel* doesNotCheck() const { return doesNotCheck_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* savedText() const { return savedText_; }
    RuleList* ruleList() const { return rules_; }
    QWidget* inputsBlock() const { return inputs_; }
    // The sliders in source order.
    std::vector<InputSlider*> sliders() const;
    QWidget* waitingBlock() const { return waiting_; }
    // The waiting picks' chips ("waiting-<symbol>").
    std::vector<QLabel*> waitingChips() const;

  private:
    void refreshInputs(bool shown);
    void refreshWaiting();

    StrategyController& controller_;
    PendingVersionNotice* pending_;
    QLabel* doesNotCheck_;
    QLabel* savedText_;
    QLabel* empty_;
    RuleList* rules_;
    QWidget* inputs_;
    QVBoxLayout* sliderColumn_;
    std::vector<InputSlider*> sliders_;
    QWidget* waiting_;
    BotCaption* waitingCaption_;
    QWidget* chips_;
    std::vector<QLabel*> chipViews_;
};

// The panel: header, divider and the chosen view.
class StrategyPanel : public QWidget {
    Q_OBJECT

  public:
    StrategyPanel(StrategyController& controller, StrategyPanelOptions options,
                  QWidget* parent = nullptr);

    void refresh();
    StrategyView view() const { return view_; }
    void setView(StrategyView view);

    QLabel* unsavedLabel() const { return unsaved_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* saveButton() const { return save_; }
    StrategyEnglish* english() const { return english_; }
    QTextEdit* closedText() const { return closedText_; }
    StrategyEditor* editor() const { return editor_; }
    QWidget* viewChoice() const { return choice_; }

  private:
    void discard();

    StrategyController& controller_;
    StrategyView view_;
    QLabel* unsaved_;
    QPushButton* discard_;
    QPushButton* save_;
    QWidget* choice_;
    QStackedWidget* body_;
    StrategyEnglish* english_;
    QTextEdit* closedText_;
    StrategyEditor* editor_;
};

// What the save dialog answers.
struct SaveChoice {
    bool applyNow = false;
    QString note;
};

// "Save v5": a note of at most 200 UTF-16 units and, while the bot runs, when it trades the new
// version. Enter in the note saves.
class SaveDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 380;
    static constexpr int kNoteLimit = 200;
    static constexpr int kHandRebalanceLimit = 3;
    // Taller content scrolls.
    static constexpr int kMaxBodyHeight = 420;

    SaveDialog(std::int64_t version, bool running, std::optional<QString> nextTime,
               QWidget* parent = nullptr);

    // None until saved.
    const std::optional<SaveChoice>& choice() const { return choice_; }
    QLineEdit* note() const { return note_; }
    QRadioButton* nextChoice() const { return next_; }
    QRadioButton* nowChoice() const { return now_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void confirm();

    std::optional<SaveChoice> choice_;
    QLineEdit* note_;
    QLabel* counter_;
    QRadioButton* next_ = nullptr;
    QRadioButton* now_ = nullptr;
    QPushButton* save_;
    QPushButton* cancel_;
};

// Asks with the save dialog, saves the draft with its answer and tells how it went on the
// context's snack bar. Never throws.
QCoro::Task<void> saveDraft(QWidget* context, StrategyController& controller);

}  // namespace pm::app::strategy
