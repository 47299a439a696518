#pragma once

#include <QWidget>

namespace pm::app::screens {

// The community screens of the shell's branches.
//
// Placeholders until the community screens land: each is a page with its title, so the shell's
// branches have their pages (object names "heatmap-screen", "rivals-screen",
// "leaderboard-screen", "journal-screen").

class TitledScreen : public QWidget {
    Q_OBJECT

  public:
    TitledScreen(const QString& objectName, const QString& title, QWidget* parent = nullptr);
};

class HeatmapScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit HeatmapScreen(QWidget* parent = nullptr);
};

class RivalsScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit RivalsScreen(QWidget* parent = nullptr);
};

// As a page it shows its own header.
class LeaderboardScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit LeaderboardScreen(bool page, QWidget* parent = nullptr);
};

// Where the journal's days come from; the server's journal.
struct JournalSource {};

class JournalScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit JournalScreen(JournalSource source, QWidget* parent = nullptr);
};

}  // namespace pm::app::screens
