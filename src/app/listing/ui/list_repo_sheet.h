#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

#include "app/listing/list_repo.h"
#include "core/observable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pm::api {
class EndpointListings;
}
namespace pm::app::terminal {
class ContractCatalog;
class IconImages;
}  // namespace pm::app::terminal
namespace pm::app::terminal::ui {
class BusyButton;
class ProgressSpinner;
}  // namespace pm::app::terminal::ui

namespace pm::app::listing {

// The list-a-repository sheet: the repository field and its check, the card and rules of the
// result, and the ticker, category and List of an eligible repository. Emits `closed` with the
// new contract's symbol after a listing, or with none from its close button.
class ListRepoSheet : public QWidget {
    Q_OBJECT

  public:
    struct Sizes {
        int buttonHeight;
        int chipHeight;
        int closeIcon;
        int sidePadding;
    };
    static Sizes sizesFor(bool compact) {
        return compact ? Sizes{48, 44, 22, 16} : Sizes{40, 32, 18, 20};
    }

    struct Options {
        api::EndpointListings& listings;
        bool compact = false;
        // None: the app's catalog and image loader.
        terminal::ContractCatalog* catalog = nullptr;
        terminal::IconImages* images = nullptr;
    };

    explicit ListRepoSheet(Options options, QWidget* parent = nullptr);
    ~ListRepoSheet() override;

    ListRepoState& state() { return state_; }
    bool compact() const { return compact_; }
    // The repository picture shown: the letter tile, or the image once it arrived.
    bool showsRepoImage() const { return repoImage_.has_value(); }
    // Compact, the sheet asks for all the height its bottom sheet allows.
    QSize sizeHint() const override;

  signals:
    void closed(std::optional<QString> symbol);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* makeHeader();
    QWidget* makeForm();
    void startCheck();
    void startList();
    void onTickerEdited(const QString& text);
    void refresh();
    void refreshCard();
    void refreshRules();
    void refreshForm();
    void rebuildChips();

    ListRepoState state_;
    bool compact_;
    terminal::ContractCatalog& catalog_;
    terminal::IconImages& images_;
    Sizes sizes_;
    std::optional<QImage> repoImage_;
    const api::ListingCheckWire* rulesOf_ = nullptr;  // the result the rule rows were made for
    int rulesGeneration_ = -1;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* repoLabel_ = nullptr;
    QLineEdit* repoField_ = nullptr;
    QPushButton* check_ = nullptr;
    QWidget* checkingRow_ = nullptr;
    terminal::ui::ProgressSpinner* checkingSpinner_ = nullptr;
    QLabel* checking_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* avatar_ = nullptr;
    QLabel* repoName_ = nullptr;
    QLabel* facts_ = nullptr;
    QWidget* rules_ = nullptr;
    QVBoxLayout* rulesColumn_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* tickerLabel_ = nullptr;
    QLineEdit* ticker_ = nullptr;
    QLabel* tickerHint_ = nullptr;
    QLabel* tickerError_ = nullptr;
    QLabel* categoryLabel_ = nullptr;
    std::map<QString, QPushButton*> chips_;
    QWidget* ipo_ = nullptr;
    QLabel* ipoLabel_ = nullptr;
    QLabel* ipoNote_ = nullptr;
    QLabel* ipoPrice_ = nullptr;
    QLabel* dailyLimit_ = nullptr;
    terminal::ui::BusyButton* submit_ = nullptr;
    QLabel* error_ = nullptr;
    core::ListenerList<>::Handle stateListener_;
    core::ListenerList<>::Handle imagesListener_;
};

struct ListRepoSheetArgs {
    // None: the app's client.
    api::EndpointListings* listings = nullptr;
    terminal::ContractCatalog* catalog = nullptr;
    terminal::IconImages* images = nullptr;
};

// Opens the sheet over the window of `context`: a dialog at most 560 by 720 over a black
// barrier, or in a compact window a phone sheet with a drag handle at 90 % of the height, with
// the on-screen keyboard's height kept free below the sheet's content. Completes with the
// symbol just listed, or none when the sheet was closed without a listing.
QCoro::Task<std::optional<QString>> showListRepoSheet(QWidget* context,
                                                      ListRepoSheetArgs args = {});

}  // namespace pm::app::listing
