/*
 * Drives the OpenRouter dialogs, model picker, connect card and consent dialog with simulated keys
 * and clicks, and checks both what they show and what the router keeps. GatewayRig makes the
 * router and ShownWindow the window that the dialogs open over. Most dialog tests start a
 * coroutine that awaits the dialog and writes its outcome to locals, then pump events until the
 * dialog appears, act on it, and pump again until the outcome is set. State that must change at
 * once is checked before events are pumped, since the pending work can finish as soon as they run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/model_picker_rows.h"
#include "app/strategy/assistant/ui/model_picker.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/strategy/assistant/ui/strategy_consent_dialog.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "open_router_fixture.h"
#include "platform/platform_error.h"
#include "platform/platform_services.h"
#include "support/widget_probes.h"

namespace open_router_views_test {

using pm::app::strategy::ModelPickerRow;
using pm::app::strategy::OpenRouter;
using pm::app::strategy::OpenRouterModel;
using pm::app::strategy::StrategyConsent;
using pm::app::strategy::ui::ModelPicker;
using pm::app::strategy::ui::PasteDialog;
using pm::app::strategy::ui::PasteMode;
using pm::app::strategy::ui::StrategyConsentDialog;
using pm::test::GatewayRig;
using pm::test::processEventsUntil;
using pm::test::rendered;
using pm::test::runTask;
using pm::test::settle;

// Replaces the field's text as a trader would: select all, then type.
void typeInto(QLineEdit* field, const QString& text) {
    // Selecting everything first makes the next key replace the old text instead of adding to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string sends no keys, so the selection has to be deleted explicitly.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
        return;
    }
    QTest::keyClicks(field, text);
}

// The assertion returns from this helper only: a null widget records a failure and the calling
// test goes on.
void clickOn(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The pixels of `area` within a small distance of `colour`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 48) {
    int count = 0;
    // Clipping keeps pixelColor within the image, where an outside position would be invalid. An
    // area wholly outside gives an empty rectangle and a count of 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            // Mostly transparent pixels are skipped. The tolerance applies to each channel on its
            // own and lets in blended edges of text and icons: at 48, a red of 200 matches from
            // 152 to 248.
            if (seen.alpha() > 128 && std::abs(seen.red() - colour.red()) <= tolerance &&
                std::abs(seen.green() - colour.green()) <= tolerance &&
                std::abs(seen.blue() - colour.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Gives the child's rectangle in the ancestor's coordinates, the ones a picture of that ancestor
// uses. mapTo requires that the second widget really is an ancestor of the first.
QRect areaIn(const QWidget* child, const QWidget* ancestor) {
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

QColor chromeAccent(const QWidget* widget) {
    return pm::app::terminal::argb(pm::app::terminal::WindowContext::themeOf(widget).chrome.accent);
}

// A shown window with a window context (and so a snack-bar host), over fake platform services.
struct ShownWindow {
    ShownWindow() : platform(pm::platform::PlatformServices::createFakes(directory.path())) {
        window.resize(900, 700);
        pm::app::terminal::WindowContext::install(&window);
        window.show();
    }
    template <typename T>
    T* waitFor() {
        // Searches by type, so it returns the first T found under the window, even one left from
        // an earlier step. It stays null when the wait ends without a match, which is why callers
        // assert on it.
        T* found = nullptr;
        processEventsUntil([&] {
            found = window.findChild<T*>();
            return found != nullptr;
        });
        return found;
    }
    // The order of these members matters: the platform services are built from the directory's
    // path, so the directory must come first. Destruction runs backwards, so the window goes while
    // its services and their directory still exist.
    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices platform;
    QWidget window;
};

TEST(PasteDialog, TheCodeDialogConnectsOnlyAfterItsPageWasOpened) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    PasteDialog dialog(*router, PasteMode::code, &shown.window);
    dialog.show();
    auto* connect =
        dialog.findChild<pm::app::terminal::ui::BusyButton*>("openrouter-paste-connect");
    auto* open = dialog.findChild<QPushButton*>("openrouter-open");
    ASSERT_TRUE(connect && open);
    // A code is shown as typed, whereas the key dialog masks its field.
    EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(open->icon().isNull()) << "a text button with an icon";

    // The field has text but the page has not been opened, so the text alone must not enable the
    // button.
    QTest::keyClicks(dialog.field(), "typed-before-opening");
    EXPECT_FALSE(connect->isEnabled());
    // Return has to pass the same check as the button. A QDialog also hands Enter to a default
    // button if it has one, which could close the dialog or open the page here.
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_FALSE(dialog.busy()) << "Enter follows the rule";
    EXPECT_TRUE(dialog.isVisible()) << "Enter is no default button's either";

    clickOn(open);
    EXPECT_TRUE(dialog.opened());
    // A hard assertion, because the address is read with back() further down and that needs a
    // non-empty list.
    ASSERT_EQ(rig.launcher.opened.size(), 1);
    // The text typed earlier counts as soon as the page is opened, with no further edit.
    EXPECT_TRUE(connect->isEnabled());
    // Blanks alone count as an empty field.
    typeInto(dialog.field(), "   ");
    EXPECT_FALSE(connect->isEnabled());

    // The rig works the code out from the address that was launched, so this can only follow the
    // click on the open button.
    const QString code = rig.codeShownAt(rig.launcher.opened.back());
    typeInto(dialog.field(), code);
    EXPECT_TRUE(connect->isEnabled());
    // Taken while the button is enabled with its label, as the reference for both the picture and
    // the width below.
    const QImage idle = rendered(*connect);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(dialog.field()->isEnabled());
    // Busy: a spinner in place of the label, the button as wide as before.
    EXPECT_TRUE(connect->isBusy());
    // The visible label is cleared while busy, so the accessible name has to carry it for screen
    // readers.
    EXPECT_TRUE(connect->text().isEmpty());
    EXPECT_EQ(connect->accessibleName(), "Connect");
    EXPECT_GE(connect->width(), idle.width());
    EXPECT_NE(rendered(*connect), idle) << "the label gave way to the spinner";
    QTest::keyClick(&dialog, Qt::Key_Escape);  // refused while busy
    EXPECT_TRUE(dialog.isVisible());
    // The exchange can finish only while events run, so the busy checks above all come before this
    // wait.
    processEventsUntil([&] { return !dialog.isVisible(); });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(router->key());
    EXPECT_FALSE(connect->isBusy());
}

TEST(PasteDialog, ARefusedKeyStaysInTheFieldWithTheErrorInTheDownColour) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    bool result = true;
    bool finished = false;
    // A coroutine lambda reaches its captures through the lambda object, so keyDialog must remain
    // a named local for as long as the task runs.
    auto keyDialog = [&]() -> QCoro::Task<void> {
        result = co_await pm::app::strategy::ui::showOpenRouterKeyDialog(&shown.window, *router);
        finished = true;
    };
    // A QCoro task starts at the call and runs to its first suspension, so the dialog is on its
    // way before waitFor begins to look.
    auto running = keyDialog();
    auto* dialog = shown.waitFor<PasteDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->objectName(), "openrouter-key-dialog");
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
    auto* connect = dialog->findChild<QPushButton*>("openrouter-paste-connect");
    EXPECT_FALSE(connect->isEnabled());
    QTest::keyClicks(dialog->field(), "sk-or-local-wrong");
    EXPECT_TRUE(connect->isEnabled()) << "key mode needs no opened page";
    // The typed key has 17 characters, so 17 bullets (U+2022) are expected. The style hint checked
    // next is where the field gets that character from.
    EXPECT_EQ(dialog->field()->displayText(), QString(17, QChar(0x2022))) << "a bullet for each";
    EXPECT_EQ(dialog->field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  dialog->field()),
              0x2022);
    clickOn(connect);
    EXPECT_TRUE(dialog->busy());
    // The point (8, 8) lies near the window's corner, outside the dialog.
    QTest::mouseClick(&shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Delivers only the calls queued for the dialog, so a close that was merely postponed would
    // take effect before the next check, without a general event loop that could also end the busy
    // state.
    QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
    EXPECT_TRUE(dialog->isVisible()) << "busy, it refuses a press outside as it refuses Cancel";
    processEventsUntil([&] { return !dialog->busy(); });
    EXPECT_TRUE(dialog->isVisible());
    // The refused key is kept so that it can be corrected rather than typed again.
    EXPECT_EQ(dialog->field()->text(), "sk-or-local-wrong");
    EXPECT_EQ(dialog->errorLabel()->text(), "OpenRouter did not accept this key.");
    EXPECT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));
    const QColor down = pm::app::terminal::argb(
        pm::app::terminal::WindowContext::themeOf(&shown.window).chart->down);
    EXPECT_EQ(dialog->errorLabel()->palette().color(QPalette::WindowText), down);
    // The palette tells only which colour was set. Counting pixels in the label's area shows that
    // it was painted too.
    EXPECT_GT(pixelsNear(rendered(*dialog), areaIn(dialog->errorLabel(), dialog), down), 20)
        << "the error is drawn in the down colour";

    // The blanks around the key must not be stored: the router is expected to hold exactly
    // kTestKey afterwards. Key_Enter is the keypad's key, distinct from Key_Return, and must
    // submit as well.
    typeInto(dialog->field(), "  " + pm::test::kTestKey + "  ");
    QTest::keyClick(dialog->field(), Qt::Key_Enter);
    EXPECT_FALSE(dialog->error()) << "a second try clears the error while it runs";
    EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));
    processEventsUntil([&] { return finished; });
    EXPECT_TRUE(result);
    EXPECT_EQ(router->key(), pm::test::kTestKey);

    // Closed by a press outside it, on the window below: false, and the barrier goes with it.
    finished = false;
    // Lets the accepted dialog go away first, since waitFor searches by type and could otherwise
    // return that one instead of the new one.
    settle();
    auto again = keyDialog();
    auto* second = shown.waitFor<PasteDialog>();
    auto& overlays = pm::app::terminal::WindowContext::of(&shown.window).overlays();
    EXPECT_TRUE(overlays.barrierShown()) << "the window below is dimmed";
    // Half a key is left in the field, so closing the dialog must neither save it nor replace the
    // stored one.
    QTest::keyClicks(second->field(), "sk-or-half");
    QTest::mouseClick(&shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    processEventsUntil([&] { return finished; });
    EXPECT_FALSE(result);
    EXPECT_EQ(router->key(), pm::test::kTestKey) << "the kept key stays";
    EXPECT_FALSE(overlays.barrierShown());
}

// Each dialog closes on a press outside it, on the window below, without a result: false for the
// paste dialogs, no choice for the picker; the window's barrier goes with it.
TEST(OpenRouterDialogs, EachClosesOnAPressOutsideWithoutAResult) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    runTask(router->loadModels());
    // A known choice to compare with, so that a picker that changes the model on closing is
    // noticed.
    router->setModel("x/y");
    auto& overlays = pm::app::terminal::WindowContext::of(&shown.window).overlays();
    using Open = std::function<QCoro::Task<bool>()>;
    const std::vector<std::pair<QString, Open>> dialogs{
        {"openrouter-key-dialog",
         [&] { return pm::app::strategy::ui::showOpenRouterKeyDialog(&shown.window, *router); }},
        {"openrouter-code-dialog",
         [&] { return pm::app::strategy::ui::showOpenRouterCodeDialog(&shown.window, *router); }},
        {"openrouter-models",
         [&]() -> QCoro::Task<bool> {
             // The picker reports no result of its own, so this turns it into the same form as the
             // others: true only if the model is no longer the one set above.
             co_await pm::app::strategy::ui::pickOpenRouterModel(&shown.window, *router);
             co_return router->model() != QStringLiteral("x/y");
         }},
    };
    for (const auto& row : dialogs) {
        const QString& name = row.first;
        const Open& open = row.second;
        SCOPED_TRACE(name.toStdString());
        // Empty means still open, which keeps that state apart from a dialog that ended with
        // false.
        std::optional<bool> result;
        auto waiting = [&]() -> QCoro::Task<void> { result = co_await open(); };
        auto running = waiting();
        QDialog* dialog = nullptr;
        // Looks by name and also waits for visibility, because the dialog can exist as a child
        // before it is shown.
        processEventsUntil([&] {
            dialog = shown.window.findChild<QDialog*>(name);
            return dialog != nullptr && dialog->isVisible();
        });
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(overlays.barrierShown());
        // Each dialog gets some text first, so that closing it is tested with input that must be
        // dropped.
        if (auto* field = dialog->findChild<QLineEdit*>()) {
            QTest::keyClicks(field, "typed");
        }
        QTest::mouseClick(&shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        processEventsUntil([&] { return result.has_value(); });
        EXPECT_EQ(result, false);
        EXPECT_FALSE(overlays.barrierShown());
        settle();
    }
    // Checked after all three rows: none of them may have stored the typed text as a key.
    EXPECT_FALSE(router->key());
}

// A press outside closes the dialog over the window pressed, and only that one: a press inside a
// dialog, or in another window, leaves it open with what was typed in it.
TEST(PasteDialog, APressOutsideClosesOnlyTheDialogOverTheWindowPressed) {
    GatewayRig rig;
    ShownWindow shown;
    // A second window with a context of its own, so each window has its own overlays and its own
    // barrier.
    QWidget other;
    other.resize(600, 400);
    pm::app::terminal::WindowContext::install(&other);
    other.show();
    auto router = rig.makeRouter();
    runTask(router->loadModels());
    router->setModel("x/y");
    std::optional<bool> pasted;
    bool picked = false;
    auto pasting = [&]() -> QCoro::Task<void> {
        pasted = co_await pm::app::strategy::ui::showOpenRouterKeyDialog(&shown.window, *router);
    };
    auto picking = [&]() -> QCoro::Task<void> {
        co_await pm::app::strategy::ui::pickOpenRouterModel(&other, *router);
        picked = true;
    };
    auto paste = pasting();
    auto* dialog = shown.waitFor<PasteDialog>();
    ASSERT_TRUE(dialog);
    // Typed before the picker opens, so the later comparison shows that nothing done in the other
    // window disturbed it.
    QTest::keyClicks(dialog->field(), "sk-or-typed-here");
    auto pick = picking();
    ModelPicker* picker = nullptr;
    // The predicate assigns as it tests, so picker is set once the wait succeeds.
    processEventsUntil([&] { return (picker = other.findChild<ModelPicker*>()) != nullptr; });
    ASSERT_TRUE(picker);

    // Each of these presses is inside one dialog and outside the other, and neither dialog may
    // take it as a reason to close.
    clickOn(dialog->field());
    clickOn(picker->search());
    settle();
    EXPECT_TRUE(dialog->isVisible()) << "a press in a dialog is no press outside the other";
    EXPECT_TRUE(picker->isVisible());

    // Goes to the other window only, so the picker closes while the key dialog, its text and its
    // barrier remain.
    QTest::mouseClick(&other, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    processEventsUntil([&] { return picked; });
    EXPECT_EQ(router->model(), "x/y") << "closed without a choice";
    EXPECT_FALSE(pasted);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->field()->text(), "sk-or-typed-here");
    EXPECT_TRUE(pm::app::terminal::WindowContext::of(&shown.window).overlays().barrierShown());

    QTest::mouseClick(&shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    processEventsUntil([&] { return pasted.has_value(); });
    // The optional was still empty after the picker closed, so this false comes from the press on
    // the dialog's own window.
    EXPECT_EQ(pasted, false);
    EXPECT_FALSE(router->key());
}

TEST(ModelPicker, RowsFilterByNameOrIdAndShowPrices) {
    const auto& en = pm::app::i18n::Fmt::forLocale(pm::app::i18n::AppLocale::en);
    // The prices are per million tokens, prompt first. The last model has no prompt price, and its
    // name does not contain the word that its id does.
    const std::vector<OpenRouterModel> models{
        {"anthropic/claude-sonnet-4.5", "Anthropic: Claude Sonnet 4.5", 3, 15},
        {"google/gemini-flash", "Google: Gemini Flash", 0.075, 0.3},
        {"x/claude-like", "Other", std::nullopt, 2},
    };
    auto ids = [](const std::vector<ModelPickerRow>& rows) {
        QStringList out;
        for (const auto& row : rows) {
            out.append(row.id);
        }
        return out;
    };
    const auto all = pm::app::strategy::modelPickerRows(models, "", "google/gemini-flash", en);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].detail,
              "anthropic/claude-sonnet-4.5 · $3.00 in, $15.00 out per million tokens");
    // Prices under a dollar have three decimals here, so 0.3 reads $0.300, while 3 and 15 have
    // two. This differs from usdText, which writes 0.1 as $0.10.
    EXPECT_EQ(all[1].detail, "google/gemini-flash · $0.075 in, $0.300 out per million tokens");
    // One missing price drops both: the completion price of 2 is not shown on its own.
    EXPECT_EQ(all[2].detail, "x/claude-like");
    // The key is a fixed prefix plus the model id. The picker's row widgets carry it as their
    // object name, which is how the tests below find them.
    EXPECT_EQ(all[1].key, "openrouter-model-google/gemini-flash");
    EXPECT_TRUE(all[1].marked);
    EXPECT_FALSE(all[0].marked);
    // The query is trimmed and compared without regard to case. The second match comes from the id
    // alone, since that model is named "Other".
    EXPECT_EQ(ids(pm::app::strategy::modelPickerRows(models, "  CLAUDE ", std::nullopt, en)),
              (QStringList{"anthropic/claude-sonnet-4.5", "x/claude-like"}));
    EXPECT_TRUE(pm::app::strategy::modelPickerRows(models, "nothing", std::nullopt, en).empty());
    // A chosen model that is not in the list marks no row, and no other row is marked in its
    // place.
    for (const auto& row : pm::app::strategy::modelPickerRows(models, "", "not/listed", en)) {
        EXPECT_FALSE(row.marked);
    }
}

TEST(ModelPicker, MarksTheDefaultSearchesAndStoresTheChoice) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    // Loaded before the picker opens, so that it can show its rows at once and needs no spinner.
    runTask(router->loadModels());
    bool finished = false;
    auto picking = [&]() -> QCoro::Task<void> {
        co_await pm::app::strategy::ui::pickOpenRouterModel(&shown.window, *router);
        finished = true;
    };
    auto running = picking();
    auto* picker = shown.waitFor<ModelPicker>();
    ASSERT_TRUE(picker);
    processEventsUntil([&] { return picker->search()->hasFocus(); });
    EXPECT_TRUE(picker->search()->hasFocus()) << "the search takes the focus as the picker opens";
    EXPECT_FALSE(picker->pending()->isVisibleTo(picker)) << "the list was already loaded";
    // No model was chosen in this test, so the marked row is the router's default.
    auto* marked = picker->findChild<QWidget*>("openrouter-model-anthropic/claude-sonnet-4.5");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->property("marked").toBool());

    // The search icon stands at the start of the field, in the secondary text colour.
    const QList<QAction*> actions = picker->search()->actions();
    // The field is expected to have a single action, the icon, so a second one would fail here.
    ASSERT_EQ(actions.size(), 1);
    const QColor secondary = pm::app::terminal::argb(
        pm::app::terminal::WindowContext::themeOf(&shown.window).chrome.textSecondary);
    const QImage field = rendered(*picker->search());
    // Compares strips of 32 pixels at both ends of the field. Other details may hit the same
    // colour, so the end is judged against the start: with 60 matches there, the end may have at
    // most 19.
    const int start = pixelsNear(field, QRect(0, 0, 32, field.height()), secondary, 40);
    const int end =
        pixelsNear(field, QRect(field.width() - 32, 0, 32, field.height()), secondary, 40);
    EXPECT_GT(start, 10) << "an icon at the start";
    EXPECT_LT(end, start / 3) << "and none at the end";

    // The filter works as keys arrive, so the rows are checked without pumping events. A filtered
    // row is no longer among the picker's children at all, not just hidden.
    QTest::keyClicks(picker->search(), "gpt");
    EXPECT_FALSE(picker->findChild<QWidget*>("openrouter-model-anthropic/claude-sonnet-4.5"));
    auto* gpt = picker->findChild<QWidget*>("openrouter-model-openai/gpt-5");
    ASSERT_TRUE(gpt);
    typeInto(picker->search(), "zzz");
    auto* message = picker->findChild<QLabel*>("openrouter-models-message");
    EXPECT_EQ(message->text(), "No models found");
    EXPECT_TRUE(message->isVisibleTo(picker));
    typeInto(picker->search(), "  GPT ");
    // The row has to be looked up again: the search for "zzz" removed it, so the earlier pointer
    // must not be used.
    gpt = picker->findChild<QWidget*>("openrouter-model-openai/gpt-5");
    ASSERT_TRUE(gpt);
    // The click aims at the row's centre, so the new row needs its final place and size first.
    settle();
    clickOn(gpt);
    processEventsUntil([&] { return finished; });
    // The choice must reach both the running router and the stored preference, or it would be lost
    // at the next start.
    EXPECT_EQ(router->chosenModelId(), "openai/gpt-5");
    EXPECT_EQ(rig.preferences.getString(OpenRouter::kModelPreference), "openai/gpt-5");
}

TEST(ModelPicker, AFailedLoadSaysSoAndKeepsTheChoice) {
    GatewayRig rig;
    ShownWindow shown;
    auto nowhere = rig.settings();
    // Nothing is expected to listen on this local port, so the load fails without depending on an
    // outside network.
    nowhere.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    auto router = rig.makeRouter({}, nowhere);
    router->setModel("x/y");
    ModelPicker picker(*router, &shown.window);
    picker.show();
    auto* message = picker.findChild<QLabel*>("openrouter-models-message");
    // Checked before any events run, while the request cannot have failed yet.
    EXPECT_TRUE(picker.pending()->isVisibleTo(&picker)) << "a spinner while the list loads";
    EXPECT_FALSE(message->isVisibleTo(&picker));
    processEventsUntil([&] { return message->text() == "The models could not be loaded."; });
    EXPECT_EQ(message->text(), "The models could not be loaded.");
    EXPECT_TRUE(message->isVisibleTo(&picker));
    EXPECT_FALSE(picker.pending()->isVisibleTo(&picker));
    // With no list there is nothing to search, so the field is hidden along with the spinner.
    EXPECT_FALSE(picker.search()->isVisibleTo(&picker));
    clickOn(picker.findChild<QPushButton*>("openrouter-models-cancel"));
    EXPECT_FALSE(picker.isVisible());
    // Neither the failed load nor the cancel may clear or replace the model set before.
    EXPECT_EQ(router->model(), "x/y");
}

TEST(ConnectOpenRouter, ShowsAFailureInTheWindowsSnackBarOnly) {
    GatewayRig rig;
    ShownWindow shown;
    // Takes the place of the browser step. It sends back the state found in the request's address,
    // as an OAuth answer must, together with the error for a refused permission.
    auto router = rig.makeRouter([](QUrl address, QString) -> QCoro::Task<QString> {
        co_return "plovermint://auth/callback?state=" + QUrlQuery(address).queryItemValue("state") +
            "&error=access_denied";
    });
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(&shown.window, *router)));
    auto& host = pm::app::terminal::WindowContext::of(&shown.window).overlays();
    auto* bar = pm::app::terminal::currentSnackBar(host);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), "The OpenRouter connection was cancelled.");
    // Removes the first message, so the check after the next call can tell that it added none.
    pm::app::terminal::clearSnackBars(host);
    // Without a window there is no place for the message: the call still returns false, and no
    // other window's snack bar is used instead.
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(nullptr, *router)));
    EXPECT_FALSE(pm::app::terminal::currentSnackBar(host));

    auto closed = rig.makeRouter([](QUrl, QString) -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes this lambda a coroutine.
        // Without it the exception would leave the call itself instead of arriving where the task
        // is awaited.
        throw pm::platform::PlatformError("CANCELED", "closed");
        co_return QString();
    });
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(&shown.window, *closed)));
    EXPECT_FALSE(pm::app::terminal::currentSnackBar(host)) << "a closed sheet shows nothing";
}

TEST(ConnectCard, ItsButtonSpinsWhileAnyConnectRuns) {
    GatewayRig rig;
    ShownWindow shown;
    // Holds the answer back until the test completes it, so the busy state lasts as long as the
    // checks need.
    pm::core::Completer<QString> answer;
    auto router = rig.makeRouter([&](QUrl, QString) { return answer.future().task(); });
    pm::app::strategy::ui::OpenRouterConnectCard card(*router, &shown.window);
    card.resize(500, 600);
    card.show();
    settle();
    auto* button = card.connectButton();
    EXPECT_EQ(button->text(), "Connect OpenRouter");
    EXPECT_FALSE(button->isBusy());
    EXPECT_FALSE(button->icon().isNull()) << "the button's own icon";
    const QImage idle = rendered(*button);

    // Pressed with the mouse: the card's own connect runs.
    clickOn(button);
    // The state changes within the click itself, so no wait is needed.
    EXPECT_TRUE(router->busy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Connecting…");
    EXPECT_TRUE(button->isBusy()) << "a spinner in place of the icon";
    // Only the connect button is blocked. Pasting a key or using a code stays possible while the
    // browser step is open.
    EXPECT_TRUE(card.findChild<QPushButton*>("openrouter-paste-key")->isEnabled());
    EXPECT_TRUE(card.findChild<QPushButton*>("openrouter-use-code")->isEnabled());
    // Two pictures taken 120 ms apart differ only if the spinner is really animated. Comparing
    // with the idle picture alone would not show that.
    const QImage first = rendered(*button);
    QTest::qWait(120);
    EXPECT_NE(rendered(*button), first) << "the spinner turns";
    EXPECT_NE(first, idle);
    // The answer carries neither a code nor a state. What matters here is that the button returns
    // to its idle look however the connect ends.
    answer.complete(QString("plovermint://auth/callback"));
    processEventsUntil([&] { return !router->busy(); });
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isBusy());
    EXPECT_EQ(button->text(), "Connect OpenRouter");

    // A connect started elsewhere makes it busy too.
    pm::core::Completer<QString> second;
    auto elsewhere = rig.makeRouter([&](QUrl, QString) { return second.future().task(); });
    pm::app::strategy::ui::OpenRouterConnectCard other(*elsewhere, &shown.window);
    // Started on the router and not through the card, so the card must follow the router's state.
    // It does so at once: no events are pumped before the checks.
    auto connecting = elsewhere->connect();
    EXPECT_TRUE(other.connectButton()->isBusy());
    EXPECT_FALSE(other.connectButton()->isEnabled());
    second.complete(QString("plovermint://auth/callback"));
    // Lets the connect finish before its router and the completer go out of scope.
    processEventsUntil([&] { return !elsewhere->busy(); });
}

TEST(ConnectCard, TheAccentIconHeadsACentredColumnThatScrollsWhenShort) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    pm::app::strategy::ui::OpenRouterConnectCard card(*router, &shown.window);
    EXPECT_EQ(card.objectName(), "openrouter-connect");
    card.resize(700, 700);
    card.show();
    settle();
    auto* column = card.column();
    EXPECT_LE(column->width(), pm::app::strategy::ui::OpenRouterConnectCard::kMaxColumnWidth);
    const QRect columnArea = areaIn(column, card.viewport());
    // The margin of 2 absorbs integer rounding: a QRect 700 wide that starts at 0 has its center()
    // at 349, while 700 / 2 is 350.
    EXPECT_NEAR(columnArea.center().x(), card.viewport()->width() / 2, 2) << "centred across";
    EXPECT_NEAR(columnArea.center().y(), card.viewport()->height() / 2, 2) << "and down";
    EXPECT_EQ(card.verticalScrollBar()->maximum(), 0) << "no scrolling when it fits";

    // The icon leads, drawn in the accent colour.
    const QImage image = rendered(*card.viewport());
    const QRect icon = areaIn(card.icon(), card.viewport());
    const QColor accent = chromeAccent(&shown.window);
    // A tighter tolerance than the default, so that neighbouring shades do not pass for the
    // accent.
    EXPECT_GT(pixelsNear(image, icon, accent, 24), 30);
    // Both buttons must start below the icon's bottom edge, which fixes the order from top to
    // bottom.
    for (const char* below : {"openrouter-connect-button", "openrouter-paste-key"}) {
        EXPECT_GT(areaIn(card.findChild<QWidget*>(below), card.viewport()).top(), icon.bottom())
            << below;
    }
    auto* title = card.findChild<QLabel*>("openrouter-connect-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Build your bot with an AI");

    // Short: the column keeps its height and scrolls; the button can be scrolled to.
    card.resize(320, 160);
    settle();
    // A range above 0 means there is something to scroll, the opposite of the tall case, where the
    // maximum was 0.
    EXPECT_GT(card.verticalScrollBar()->maximum(), 0);
    EXPECT_GT(column->height(), card.viewport()->height());
    // Scrolls first and settles before measuring, since the button's place in the viewport changes
    // with the scroll position.
    card.ensureWidgetVisible(card.connectButton());
    settle();
    const QRect button = areaIn(card.connectButton(), card.viewport());
    EXPECT_TRUE(card.viewport()->rect().contains(button)) << "scrolled into view";
    // Narrow: the two text buttons wrap rather than widen the column.
    EXPECT_LE(column->width(), card.viewport()->width());

    // In the bot page's chat column the wrapped body keeps its every line.
    card.resize(380, 700);
    settle();
    auto* body = card.findChild<QLabel*>("openrouter-connect-body");
    ASSERT_TRUE(body);
    // heightForWidth gives the height the wrapped text needs at the label's present width. A
    // smaller label would cut off its last lines.
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
}

TEST(StrategyConsent, AsksOnceNamingWhoGetsTheChat) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    // consentFor is given no store, so the answer is looked for in the services that ShownWindow
    // put in place.
    auto& preferences = *shown.platform.services().preferences;
    // Starts as true so that the false after declining must have been written by the coroutine.
    bool result = true;
    bool finished = false;
    auto asking = [&]() -> QCoro::Task<void> {
        result = co_await pm::app::strategy::ui::consentFor(&shown.window, *router);
        finished = true;
    };
    auto first = asking();
    auto* dialog = shown.waitFor<StrategyConsentDialog>();
    ASSERT_TRUE(dialog);
    // No model was chosen, so the text names the default one, split into its provider and its
    // short name.
    EXPECT_EQ(dialog->findChild<QLabel*>("strategy-consent-to-whom")->text(),
              "OpenRouter, which passes it to Anthropic to run Claude Sonnet 4.5. Their privacy "
              "policies apply to it.");
    clickOn(dialog->findChild<QPushButton*>("strategy-consent-privacy"));
    // Reading the policy only opens a page. It is no answer, so the dialog stays.
    EXPECT_EQ(rig.launcher.opened.back().path(), "/privacy");
    EXPECT_TRUE(dialog->isVisible());
    clickOn(dialog->findChild<QPushButton*>("strategy-consent-decline"));
    processEventsUntil([&] { return finished; });
    EXPECT_FALSE(result);
    // Declining stores nothing, not even a refusal, which is why the next request asks again.
    EXPECT_FALSE(preferences.containsKey(StrategyConsent::kPreference));

    finished = false;
    // Gives the declined dialog time to go away, so that waitFor finds the new one.
    settle();
    auto second = asking();
    dialog = shown.waitFor<StrategyConsentDialog>();
    clickOn(dialog->findChild<QPushButton*>("strategy-consent-agree"));
    processEventsUntil([&] { return finished; });
    EXPECT_TRUE(result);
    EXPECT_TRUE(StrategyConsent::given());

    // Given: no dialog and no model list asked for.
    QStringList requests;
    // Collects the lines logged by the rig's model server, so a request for the list would leave a
    // trace.
    rig.models.setLogSink(
        [&](const QByteArray& line) { requests.append(QString::fromUtf8(line)); });
    // A new router has no models loaded yet, so if consentFor needed the names it would have to
    // ask for the list.
    auto fresh = rig.makeRouter();
    EXPECT_TRUE(runTask(pm::app::strategy::ui::consentFor(&shown.window, *fresh)));
    EXPECT_TRUE(requests.isEmpty()) << requests.join('\n').toStdString();
}

TEST(StrategyConsent, NamesComeFromTheIdWhenTheModelsAreUnreachable) {
    GatewayRig rig;
    ShownWindow shown;
    auto nowhere = rig.settings();
    nowhere.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    auto router = rig.makeRouter({}, nowhere);
    router->setModel("mistral/large");
    // Without a list the names come from the id: the provider is the part before the slash, and
    // the model is the whole id.
    EXPECT_EQ(pm::app::strategy::consentNamesFor(*router),
              (pm::app::strategy::ConsentNames{"mistral", "mistral/large"}));
    bool finished = false;
    auto asking = [&]() -> QCoro::Task<void> {
        co_await pm::app::strategy::ui::consentFor(&shown.window, *router);
        finished = true;
    };
    auto running = asking();
    auto* dialog = shown.waitFor<StrategyConsentDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->provider(), "mistral");
    EXPECT_EQ(dialog->model(), "mistral/large");
    // Escape has to end the request too, or the coroutine would go on waiting.
    QTest::keyClick(dialog, Qt::Key_Escape);
    processEventsUntil([&] { return finished; });

    auto none = rig.makeRouter({}, nowhere);
    // With neither a chosen model nor a list there is no id to derive names from, so both stay
    // empty.
    EXPECT_EQ(pm::app::strategy::consentNamesFor(*none), (pm::app::strategy::ConsentNames{}));
    // A window no longer shown ends with false.
    shown.window.hide();
    // Nobody answers a dialog here, so the call has to return by itself.
    EXPECT_FALSE(runTask(pm::app::strategy::ui::consentFor(&shown.window, *router)));
}

}  // namespace open_router_views_test
