#include <gtest/gtest.h>

#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

using namespace pm::platform;
using pm::test::runTask;

TEST(SecureKeyValueStorage, InMemorySetGetDeleteAndFailures) {
    InMemorySecureKeyValueStorage storage;
    const QString key = QStringLiteral("corvane_auth_success_key");
    EXPECT_EQ(runTask(storage.get(key)), std::nullopt);
    runTask(storage.set(key, QStringLiteral("{\"token\":1}")));
    EXPECT_EQ(runTask(storage.get(key)), QStringLiteral("{\"token\":1}"));
    runTask(storage.set(key, std::nullopt));
    EXPECT_EQ(runTask(storage.get(key)), std::nullopt);
    runTask(storage.set(key, std::nullopt));  // deleting a missing key succeeds

    storage.failNextWith(QStringLiteral("locked"));
    EXPECT_THROW(runTask(storage.get(key)), SecureStorageError);
    storage.failNextWith(QStringLiteral("locked"));
    EXPECT_THROW(runTask(storage.set(key, QStringLiteral("x"))), SecureStorageError);
    EXPECT_TRUE(storage.entries().empty()) << "a failed write stores nothing";
}

// Without a keychain service (no D-Bus session, as in CI) the real store must fail loudly, not
// fall back to a plain-text file and not pretend the key is missing.
TEST(SecureKeyValueStorage, KeychainWithoutAServiceFailsToTheCaller) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "a session bus is present; this checks the case without one";
    }
    KeychainSecureKeyValueStorage storage(QStringLiteral("PlovermintTest"));
    EXPECT_THROW(runTask(storage.set(QStringLiteral("pm.test"), QStringLiteral("secret"))),
                 SecureStorageError);
    EXPECT_THROW(runTask(storage.get(QStringLiteral("pm.test"))), SecureStorageError);
}
