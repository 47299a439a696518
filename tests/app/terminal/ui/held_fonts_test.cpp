#include "app/terminal/ui/held_fonts.h"

#include <gtest/gtest.h>

#include <QThread>

namespace pm::app::terminal {
namespace {

QFont made(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A paint that makes its fonts afresh gets back the ones held from the last paint, so Qt finds
// their faces loaded; fonts that differ in anything a paint sees stay apart.
TEST(HeldFonts, AFontMadeAgainComesBackAsTheOneHeld) {
    const QFont first = heldFont(made(13));
    EXPECT_TRUE(heldFont(made(13)).isCopyOf(first));
    EXPECT_EQ(heldFont(made(13)), made(13));

    QFont spaced = made(13);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    QFont inherited = QFont();  // the family and size left to the widget it is set on
    inherited.setWeight(QFont::Normal);
    const QFont apart[] = {made(14), made(13, QFont::Bold), spaced, inherited};
    for (const QFont& other : apart) {
        const QFont held = heldFont(other);
        EXPECT_FALSE(held.isCopyOf(first)) << other.toString().toStdString();
        EXPECT_EQ(held, other);
        EXPECT_EQ(held.resolveMask(), other.resolveMask());
    }
}

TEST(HeldFonts, TheLeastRecentlyUsedGoFirstPastTheShelfsRoom) {
    const QFont kept = heldFont(made(11));
    const QFont dropped = heldFont(made(12));
    for (int pixels = 100; pixels < 600; ++pixels) {
        heldFont(made(11));  // used in every paint
        heldFont(made(pixels));
    }
    EXPECT_LE(heldFontCount(), 192);
    EXPECT_TRUE(heldFont(made(11)).isCopyOf(kept));
    EXPECT_FALSE(heldFont(made(12)).isCopyOf(dropped));
}

TEST(HeldFonts, AnotherThreadGetsItsFontBackAsGiven) {
    const QFont onGuiThread = heldFont(made(15));
    bool copied = true;
    QThread* worker = QThread::create([&] {
        const QFont font = made(15);
        copied = heldFont(font).isCopyOf(onGuiThread) || !heldFont(font).isCopyOf(font);
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(copied);
}

}  // namespace
}  // namespace pm::app::terminal
