#include "platform/toolkit_texts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace pm::platform {
namespace {

QString copyText() {
    return QCoreApplication::translate("QLineEdit", "&Copy");
}

// What a text field's context menu offers, in the language given; in English where the system
// has no translation of the toolkit (Hindi, Icelandic, Norwegian Bokmål and Swedish here).
TEST(ToolkitTexts, TheToolkitsOwnTextsSpeakTheLanguageGiven) {
    struct Case {
        QLocale locale;
        const char16_t* copy;
        bool translated;
    };
    const Case cases[] = {
        {QLocale(QLocale::German), u"&Kopieren", true},
        {QLocale(QLocale::Hindi), u"&Copy", false},
        {QLocale(QLocale::French), u"Cop&ier", true},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), u"複製(&C)",
         true},
        {QLocale(QLocale::English), u"&Copy", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolkitTexts::use(c.locale), c.translated) << c.locale.name().toStdString();
        EXPECT_EQ(ToolkitTexts::current(), c.locale);
        EXPECT_EQ(copyText(), QString::fromUtf16(c.copy)) << c.locale.name().toStdString();
    }
    // The same language again keeps what is installed.
    EXPECT_FALSE(ToolkitTexts::use(QLocale(QLocale::English)));
    EXPECT_EQ(copyText(), u"&Copy");
}

}  // namespace
}  // namespace pm::platform
