#pragma once

#include <QWidget>

#include "app/screens/heatmap/heatmap_screen.h"
#include "app/screens/leaderboard/leaderboard_screen.h"

namespace pm::app::screens {

// The community screens of the shell's branches.
//
// The heatmap and the leaderboard have headers of their own; the rivals and journal screens are
// placeholders until they land: each a page with its title, so the shell's branches have their
// pages (object names "rivals-screen", "journal-screen").

class TitledScreen : public QWidget {
    Q_OBJECT

  public:
    TitledScreen(const QString& objectName, const QString& title, QWidget* parent = nullptr);
};

class RivalsScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit RivalsScreen(QWidget* parent = nullptr);
};

// Where the journal's days come from; the server's journal.
struct JournalSource {};

class JournalScreen : public TitledScreen {
    Q_OBJECT

  public:
    explicit JournalScreen(JournalSource source, QWidget* parent = nullptr);
};

}  // namespace pm::app::screens
