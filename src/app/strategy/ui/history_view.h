#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_view_attachment.h"
#include "app/strategy/version_results.h"
#include "core/observable.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The bot's saved versions, newest first: each with its note, when it was saved, what it earned
// while it ran and, opened, what changed from the version before.
namespace pm::app::strategy {

class BotCaption;
class StrategyController;
class StrategyDiffView;

// What one version tile shows.
struct VersionTileState {
    api::StrategyVersionWire version;
    // The next older version; none for the first.
    std::optional<api::StrategyVersionWire> before;
    // The status names this version.
    bool current = false;
    // None while the results are unknown.
    std::optional<std::vector<api::TradeWire>> trades;
    bool expanded = false;
    std::function<void()> onTap;
    // Empty: the version cannot be taken back into the editor.
    std::function<void()> onRestore;
};

// One version: "v3", its note ("No note"), "Saved …", the results line once known, "In effect"
// on the current one and an expand arrow; opened, the diff from the version before with the
// "Edit from this version" button. A click on the summary row calls onTap.
class VersionTile : public QWidget {
    Q_OBJECT

  public:
    explicit VersionTile(VersionTileState state, QWidget* parent = nullptr);

    void setState(VersionTileState state);
    const VersionTileState& state() const { return state_; }

    QWidget* summary() const { return summary_; }
    QLabel* number() const { return number_; }
    QLabel* note() const { return note_; }
    QLabel* savedAt() const { return savedAt_; }
    // Hidden while the trades are unknown.
    QLabel* results() const { return results_; }
    // Hidden unless current.
    QLabel* badge() const { return badge_; }
    QLabel* arrow() const { return arrow_; }
    // Hidden unless expanded.
    QWidget* details() const { return details_; }
    BotCaption* caption() const { return caption_; }
    // Hidden without onRestore.
    QPushButton* restoreButton() const { return restore_; }
    StrategyDiffView* diff() const { return diff_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    VersionTileState state_;
    QWidget* summary_;
    QLabel* number_;
    QLabel* note_;
    QLabel* savedAt_;
    QLabel* results_;
    QLabel* badge_;
    QLabel* arrow_;
    QWidget* details_;
    BotCaption* caption_;
    QPushButton* restore_;
    StrategyDiffView* diff_;
};

// The version history over the controller. It starts with the newest version open and asks the
// controller once for the report from the oldest version's save to now, for the results lines;
// a failed report leaves them out. Restoring a version makes its text the draft and closes.
class HistoryView : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // The page turns the history off; a sheet closes itself.
        std::function<void()> onClose;
    };

    HistoryView(StrategyController& controller, Options options, QWidget* parent = nullptr);
    ~HistoryView() override;

    // The open version's number.
    std::optional<std::int64_t> expanded() const { return expanded_; }
    // None until the report arrived.
    const std::optional<VersionResults>& results() const { return results_; }

    QPushButton* backButton() const { return back_; }
    QLabel* title() const { return title_; }
    // "No version saved yet."; hidden with versions.
    QLabel* none() const { return none_; }
    // The tiles in the controller's order, newest first ("version-<n>").
    const std::vector<VersionTile*>& tiles() const { return tiles_; }
    VersionTile* tile(std::int64_t version) const;

  private:
    void refresh();
    void layOutTiles(const terminal::TerminalTheme& theme);
    void tap(std::int64_t version);
    void restore(QString text);
    QCoro::Task<void> loadResults();

    BotViewAttachment attachment_;
    StrategyController& controller_;
    Options options_;
    std::optional<std::int64_t> expanded_;
    std::optional<VersionResults> results_;
    QPushButton* back_;
    QLabel* title_;
    QLabel* none_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* column_;
    std::vector<VersionTile*> tiles_;
    std::map<std::int64_t, VersionTile*> byVersion_;
    std::vector<QFrame*> dividers_;
    core::ListenerList<>::Handle listener_;
};

}  // namespace pm::app::strategy
