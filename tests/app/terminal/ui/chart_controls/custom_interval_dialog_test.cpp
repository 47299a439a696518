/*
 * Drives the custom interval dialog with simulated keys and clicks and reads back the interval it
 * holds. A new probe shows the dialog, makes it the active window and focuses the count field, so
 * typed keys land where a user's would. Typing changes the hint and the state of the add button,
 * and the add button or Enter then settles the value that interval() reports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/terminal/ui/chart_controls/custom_interval_dialog.h"
#include "support/timeframes.h"

namespace pm::app::terminal::ui {
namespace {

using market::IntervalUnit;
using market::Timeframe;

using pm::test::minutes;

struct DialogProbe {
    AddCustomIntervalDialog dialog;
    QLineEdit* count = dialog.findChild<QLineEdit*>(QStringLiteral("custom-interval-count"));
    QComboBox* type = dialog.findChild<QComboBox*>(QStringLiteral("custom-interval-type"));
    QPushButton* add = dialog.findChild<QPushButton*>(QStringLiteral("custom-interval-add"));
    QLabel* hint = dialog.findChild<QLabel*>(QStringLiteral("custom-interval-hint"));

    DialogProbe() {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Runs after the dialog is shown and active, since a Qt widget receives keyboard focus
        // only in an active window.
        count->setFocus();
    }
    void type_(const QString& keys) { QTest::keyClicks(count, keys); }
};

TEST(CustomIntervalDialog, EnterAtOnceGivesOneMinute) {
    DialogProbe probe;
    EXPECT_EQ(probe.dialog.width(), AddCustomIntervalDialog::kWidth);
    EXPECT_EQ(probe.count->text(), QStringLiteral("1"));
    EXPECT_EQ(probe.count->selectedText(), QStringLiteral("1"));
    QTest::keyClick(probe.count, Qt::Key_Return);
    // Qualified so that the base class's result code is read.
    EXPECT_EQ(probe.dialog.QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(probe.dialog.interval(), minutes(1));
}

TEST(CustomIntervalDialog, CountsUnitsAndClamp) {
    struct Case {
        int type;
        const char* typed;
        std::int64_t minutes;
        const char* hint;
    };
    // Type 1 counts in hours and type 0 in minutes. "3" hours gives 3 * 60 = 180, while "30" hours
    // stops at 24, so 24 * 60 = 1440. Leading zeros drop out: "007" is 7.
    const Case cases[] = {
        {1, "3", 180, "Up to 24"},   {0, "2000", 1440, "Up to 1440"}, {0, "007", 7, "Up to 1440"},
        {1, "30", 1440, "Up to 24"}, {0, "90", 90, "Up to 1440"},     {1, "5", 300, "Up to 24"},
    };
    for (const Case& c : cases) {
        DialogProbe probe;
        probe.type->setCurrentIndex(c.type);
        // Selects the initial "1" so that typing replaces it; otherwise "3" would be added to it.
        probe.count->selectAll();
        probe.type_(QString::fromLatin1(c.typed));
        EXPECT_EQ(probe.hint->text(), QString::fromLatin1(c.hint));
        ASSERT_TRUE(probe.add->isEnabled()) << c.typed;
        QTest::mouseClick(probe.add, Qt::LeftButton);
        EXPECT_EQ(probe.dialog.interval(), minutes(c.minutes)) << c.typed;
    }
}

TEST(CustomIntervalDialog, RefusesLettersSignsAndASeventhDigit) {
    DialogProbe probe;
    probe.count->selectAll();
    // Only the digits 1 to 7 could remain of this text, and the seventh finds the field full at
    // six.
    probe.type_(QStringLiteral("12a -3.4567"));
    EXPECT_EQ(probe.count->text(), QStringLiteral("123456"));
    probe.type_(QStringLiteral("7"));
    EXPECT_EQ(probe.count->text(), QStringLiteral("123456"));

    probe.count->clear();
    EXPECT_FALSE(probe.add->isEnabled());
    QTest::keyClick(probe.count, Qt::Key_Return);
    EXPECT_TRUE(probe.dialog.isVisible()) << "Enter does nothing without a count";
    probe.type_(QStringLiteral("0"));
    EXPECT_FALSE(probe.add->isEnabled());
    // Zero is no usable count, so the dialog still holds no interval.
    EXPECT_FALSE(probe.dialog.interval());

    QTest::mouseClick(
        probe.dialog.findChild<QPushButton*>(QStringLiteral("custom-interval-cancel")),
        Qt::LeftButton);
    EXPECT_EQ(probe.dialog.QDialog::result(), QDialog::Rejected);
    EXPECT_FALSE(probe.dialog.interval());
}

}  // namespace
}  // namespace pm::app::terminal::ui
