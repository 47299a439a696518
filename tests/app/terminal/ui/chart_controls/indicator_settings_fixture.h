/*
 * Sets up what the settings dialog tests share, and wraps the dialog's coroutine so that tests can
 * read as plain steps. The usual order is add(), open(), input through enter() or the buttons,
 * then finish(). The open coroutine lives in an optional task; finish() runs it to its end and
 * empties it, and the destructor does the same for a test that leaves its dialog open. Widgets are
 * looked up by object name on demand, so lookups give null once the dialog is gone.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "core/clock.h"
#include "market/studies/study_registry.h"
#include "support/run_task.h"

namespace pm::app::terminal::ui {

// A window with its context, a real chart controller and the settings dialog opened on it.
class IndicatorSettingsFixture : public ::testing::Test {
  protected:
    IndicatorSettingsFixture() {
        window->resize(1000, 800);
        // The context takes its timers from the fake clock, so they do not follow real time.
        context = &WindowContext::install(window.get(), {.timers = &clock});
        window->show();
    }
    ~IndicatorSettingsFixture() override {
        // Still set only if the test did not call finish(). The dialog is rejected first, because
        // the task would otherwise wait for a user to close it.
        if (task) {
            if (dialog()) {
                dialog()->reject();
            }
            pm::test::runTask(std::move(*task));
        }
    }

    chart::StudyIndicatorPtr add(const char* study, const char* uid, bool strip = false,
                                 chart::StudyIndicator::Options options = {}) {
        auto indicator = std::make_shared<chart::StudyIndicator>(
            market::studyById(study), strip, QString::fromLatin1(uid), std::move(options));
        chart->addIndicator(indicator);
        // Adding a study is itself recorded, so the history is emptied to let entries() count from
        // zero.
        chart->clearHistory();
        return indicator;
    }

    // Opens the settings of `id`; the dialog, or null when none opened.
    IndicatorSettingsDialog* open(const char* id) {
        task.emplace(showIndicatorSettings(window.get(), chart.get(), QString::fromLatin1(id)));
        // Lets the dialog appear before it is looked up.
        QCoreApplication::processEvents();
        if (IndicatorSettingsDialog* shown = dialog()) {
            // Keyboard focus works only in the active window, and fields commit when they lose it.
            QApplication::setActiveWindow(shown);
        }
        return dialog();
    }
    IndicatorSettingsDialog* dialog() const {
        // A test may destroy the window, after which there is no dialog to find.
        return window ? window->findChild<IndicatorSettingsDialog*>() : nullptr;
    }
    // Waits for showIndicatorSettings to complete.
    void finish() {
        ASSERT_TRUE(task);
        pm::test::runTask(std::move(*task));
        // Moving from the task leaves the optional filled, so it is emptied here; otherwise the
        // destructor would run the moved-from task again.
        task.reset();
        pm::test::drainEvents();
    }

    template <typename Widget>
    Widget* find(const QString& name) const {
        IndicatorSettingsDialog* shown = dialog();
        return shown ? shown->findChild<Widget*>(name) : nullptr;
    }
    QPushButton* button(const char* name) const {
        return find<QPushButton>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(QString::fromLatin1(name)); }
    QComboBox* menu(const char* name) const { return find<QComboBox>(QString::fromLatin1(name)); }

    // Types into a field and presses Enter.
    void enter(QLineEdit* edit, const QString& text) {
        // A failure ends only this helper, not the calling test.
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Enter commits the text but leaves the focus in the field.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    std::shared_ptr<const chart::StudyIndicator> onChart(const char* id) const {
        for (const auto& indicator : chart->indicators()) {
            if (indicator->id() == QString::fromLatin1(id)) {
                // Null for a built-in indicator as well as for an unknown id, since the cast
                // accepts only studies.
                return std::dynamic_pointer_cast<const chart::StudyIndicator>(indicator);
            }
        }
        return nullptr;
    }
    std::size_t entries() const { return chart->undoStack().size(); }

    // Declared first and so destroyed last, because the window's context and the chart controller
    // both use it.
    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    WindowContext* context = nullptr;
    std::unique_ptr<chart::ChartController> chart = std::make_unique<chart::ChartController>(clock);
    // Declared last and so destroyed first, before the window and the chart that its coroutine
    // works on.
    std::optional<QCoro::Task<void>> task;
};

}  // namespace pm::app::terminal::ui
