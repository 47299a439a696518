/*
 * Holds both preference stores to one rule: a value comes back as the kind it was set as, and
 * reading it as another kind throws PreferenceTypeError. The in-memory and the file-backed store
 * run the same helper, and the file-backed one is then reopened to show that kinds outlast the
 * object. Its entries are texts with a tag in front, such as i:42.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <limits>

#include "platform/preferences_store.h"

using namespace pm::platform;

namespace {

// Sets six keys and removes pm.count at the end, leaving five. The reopening test reads what is
// left behind, so the other keys must stay.
void expectKeepsKinds(PreferencesStore& store) {
    store.setInt(QStringLiteral("pm.count"), 5);
    // A whole double must not turn into an int, and 0.1 + 0.2 needs 17 significant digits to come
    // back equal.
    store.setDouble(QStringLiteral("pm.ratio"), 5.0);
    store.setDouble(QStringLiteral("pm.tiny"), 0.1 + 0.2);
    store.setBool(QStringLiteral("pm.flag"), false);
    // The text starts with the tag for ints, so it would be misread if strings were stored without
    // a tag of their own.
    store.setString(QStringLiteral("pm.text"), QStringLiteral("i:not an int, \"quoted\" é"));
    store.setStringList(QStringLiteral("pm.list"),
                        {QStringLiteral("a,b"), QString(), QStringLiteral("ü")});
    EXPECT_EQ(store.getInt(QStringLiteral("pm.count")), 5);
    EXPECT_EQ(store.getDouble(QStringLiteral("pm.ratio")), 5.0);
    EXPECT_EQ(store.getDouble(QStringLiteral("pm.tiny")), 0.1 + 0.2);
    EXPECT_EQ(store.getBool(QStringLiteral("pm.flag")), false);
    EXPECT_EQ(store.getString(QStringLiteral("pm.text")),
              QStringLiteral("i:not an int, \"quoted\" é"));
    EXPECT_EQ(store.getStringList(QStringLiteral("pm.list")),
              (QStringList{QStringLiteral("a,b"), QString(), QStringLiteral("ü")}));
    EXPECT_THROW(store.getInt(QStringLiteral("pm.ratio")), PreferenceTypeError);
    EXPECT_THROW(store.getDouble(QStringLiteral("pm.count")), PreferenceTypeError);
    EXPECT_THROW(store.getString(QStringLiteral("pm.flag")), PreferenceTypeError);
    EXPECT_EQ(store.getString(QStringLiteral("pm.missing")), std::nullopt);
    store.remove(QStringLiteral("pm.count"));
    EXPECT_FALSE(store.containsKey(QStringLiteral("pm.count")));
    EXPECT_EQ(store.keys().size(), 5);
}

}  // namespace

TEST(PreferencesStore, InMemoryKeepsKinds) {
    InMemoryPreferencesStore store;
    expectKeepsKinds(store);
}

TEST(PreferencesStore, SettingsKeepKindsAcrossReopening) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("prefs.ini"));
    {
        SettingsPreferencesStore store(path);
        expectKeepsKinds(store);
    }
    SettingsPreferencesStore reopened(path);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("pm.ratio")), 5.0);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("pm.tiny")), 0.1 + 0.2);
    EXPECT_EQ(reopened.getStringList(QStringLiteral("pm.list"))->size(), 3);
}

TEST(PreferencesStore, CorruptEntriesGiveAClearError) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("prefs.ini"));
    {
        // Writes past the store, so the tags go unchecked. The block ends before the store opens
        // because destroying the QSettings writes the file.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(QStringLiteral("pm.untagged"), QStringLiteral("42"));
        raw.setValue(QStringLiteral("pm.badInt"), QStringLiteral("i:4x"));
        raw.setValue(QStringLiteral("pm.badList"), QStringLiteral("l:[1]"));
        raw.setValue(QStringLiteral("pm.good"), QStringLiteral("i:-7"));
    }
    // Opening succeeds despite the bad entries; the error comes when one is read, so pm.good still
    // gives -7. The bad ones lack a tag, have a letter after the digits, or hold a number in a
    // list of strings.
    SettingsPreferencesStore store(path);
    EXPECT_THROW(store.get(QStringLiteral("pm.untagged")), PreferenceTypeError);
    EXPECT_THROW(store.getInt(QStringLiteral("pm.badInt")), PreferenceTypeError);
    EXPECT_THROW(store.getStringList(QStringLiteral("pm.badList")), PreferenceTypeError);
    EXPECT_EQ(store.getInt(QStringLiteral("pm.good")), -7);
}

TEST(PreferencesStore, TaggedTexts) {
    EXPECT_EQ(SettingsPreferencesStore::encodeValue(std::int64_t{42}), QStringLiteral("i:42"));
    EXPECT_EQ(SettingsPreferencesStore::encodeValue(100.0), QStringLiteral("d:100.0"));
    EXPECT_EQ(SettingsPreferencesStore::encodeValue(true), QStringLiteral("b:true"));
    EXPECT_EQ(SettingsPreferencesStore::encodeValue(QStringList{QStringLiteral("x")}),
              QStringLiteral("l:[\"x\"]"));
    // Compared as a round trip, which leaves the stored text for infinity open.
    const auto infinity = std::get<double>(SettingsPreferencesStore::decodeValue(
        SettingsPreferencesStore::encodeValue(std::numeric_limits<double>::infinity())));
    EXPECT_EQ(infinity, std::numeric_limits<double>::infinity());
}
