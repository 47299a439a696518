#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <set>

#include "app/strategy/editor/strategy_completion.h"
#include "app/strategy/editor/strategy_highlight.h"
#include "app/strategy/ui/strategy_editor_style.h"
#include "strategy_language/checker.h"

class QLabel;
class QTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace pm::app::strategy {

class StrategyCompletionList;
class StrategyEditorField;
class StrategyEditorHighlighter;
class StrategyErrorRow;
class StrategyFormatButton;

// The text view in which a trader writes a bot: every token coloured by its role, the text
// checked on each change with the failing tokens underlined and listed under it, a Format
// button, and a completion list at the caret. It never talks to the server: each edit goes to
// the owner through `edited`, and the owner's draft comes in through `setText`.
class StrategyEditor : public QWidget {
    Q_OBJECT

  public:
    // The catalog must outlive the editor (or be replaced with setCatalog first).
    explicit StrategyEditor(const strategy_language::StrategyCatalog& catalog,
                            StrategyCompletionLists lists = {}, QWidget* parent = nullptr);
    ~StrategyEditor() override;

    QString text() const;
    // The owner's draft: when it differs from the field's text it replaces it in one edit, the
    // caret kept where it was (clamped), checked, the list closed; `edited` is not emitted.
    void setText(const QString& text);
    // Another catalog checks the text again.
    void setCatalog(const strategy_language::StrategyCatalog& catalog,
                    StrategyCompletionLists lists);

    const strategy_language::StrategyCheck& check() const { return check_; }
    // No parse errors: Format is enabled.
    bool parses() const { return parses_; }
    const StrategyHighlightSpans& spans() const { return spans_; }
    // The starts of the underlined tokens of the current text.
    std::set<int> errorStarts() const;

    // Rewrites the text in its canonical layout (nothing while it has parse errors or is
    // already canonical).
    void format();
    // Puts the caret at the error of that row and focuses the field.
    void goToError(int index);

    // The completion list, when one is open.
    const std::optional<StrategyCompletions>& completions() const { return completions_; }
    int selectedCompletion() const { return selected_; }
    QTextEdit* field() const;
    QWidget* completionList() const;

  signals:
    // The whole new text after every change the user or the editor made.
    void edited(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    friend class StrategyEditorField;
    friend class StrategyEditorHighlighter;

    void buildViews();
    void refresh();
    void refreshErrors();
    void runCheck(const QString& text);
    void onContentsChange();
    void onContentsChanged();
    void onCaretMoved();
    // Formats again the blocks whose underlines no longer match the current text's marks.
    void remark();
    void replaceText(const QString& text, int caret);
    // Completion.
    bool handleKey(QKeyEvent* event);
    void complete(bool all);
    void accept();
    void closeList();
    void showList();
    void placeList();

    const strategy_language::StrategyCatalog* catalog_;
    StrategyCompletionLists lists_;
    terminal::TerminalTheme theme_;
    StrategyHighlightFormats formats_;
    QTextCharFormat errorFormat_;

    QString last_;
    int oldLength_ = 0;
    bool changed_ = false;
    bool fromOwner_ = false;
    strategy_language::StrategyCheck check_;
    bool parses_ = true;
    StrategyHighlightCache highlightCache_;
    StrategyHighlightSpans spans_;
    std::set<int> errorStarts_;
    QString errorsFor_;

    std::optional<StrategyCompletions> completions_;
    int selected_ = 0;

    StrategyEditorField* field_ = nullptr;
    StrategyEditorHighlighter* highlighter_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    StrategyFormatButton* formatButton_ = nullptr;
    QWidget* errorsDivider_ = nullptr;
    QScrollArea* errors_ = nullptr;
    QVBoxLayout* errorRows_ = nullptr;
    std::vector<StrategyErrorRow*> rows_;
    QPointer<StrategyCompletionList> list_;
};

}  // namespace pm::app::strategy
