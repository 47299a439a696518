#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/open_router_values.h"

class QLabel;
class QVBoxLayout;

namespace pm::app::strategy::ui {

class ReplyBlockView;

// The usage line under a reply: the summed tokens (and cost); from two model steps on, hovering
// lists each step's usage.
class UsageFooter : public QWidget {
    Q_OBJECT

  public:
    explicit UsageFooter(std::vector<OpenRouterUsage> rounds, QWidget* parent = nullptr);

    void setRounds(std::vector<OpenRouterUsage> rounds);
    const std::vector<OpenRouterUsage>& rounds() const { return rounds_; }
    QString text() const;
    // The hover's lines; empty for a single step.
    QString hoverText() const;

  private:
    void refresh();

    std::vector<OpenRouterUsage> rounds_;
    QLabel* line_;
};

// The model's reply: its prose (headings, paragraphs, bold and inline code) and code blocks,
// then the cut-off note and the usage footer. The reply is outside text: every run is inserted
// as plain characters with a character format, so nothing in it is read as markup.
//
// setEntry updates the views in place: blocks that did not change are kept, and a growing block
// only gets its new characters, so a streaming reply is not laid out again from the start.
class AssistantText : public QWidget {
    Q_OBJECT

  public:
    explicit AssistantText(const StrategyAssistantEntry& entry, QWidget* parent = nullptr);
    ~AssistantText() override;

    void setEntry(const StrategyAssistantEntry& entry);

    // The prose and code blocks in order, for tests and probes.
    int blockCount() const { return static_cast<int>(blocks_.size()); }
    QWidget* block(int index) const;
    // Whether a block is a code block.
    bool isCode(int index) const;
    // The text a block shows.
    QString blockText(int index) const;
    // "strategy-chat-cut-off"; hidden without a cut-off.
    QLabel* cutOffNote() const { return cutOff_; }
    // "strategy-chat-usage"; hidden without rounds.
    UsageFooter* usage() const { return usage_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Lays the entry out again, whether or not it changed (a new theme).
    void render(const StrategyAssistantEntry& entry);

    StrategyAssistantEntry entry_;
    bool rendered_ = false;
    std::vector<ReplyBlockView*> blocks_;
    QVBoxLayout* column_;
    QLabel* cutOff_;
    UsageFooter* usage_;
};

}  // namespace pm::app::strategy::ui
