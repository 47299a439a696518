/*
 * Drives MethodChannel from both ends of one Messenger and checks the reply for a value, an error,
 * an unknown method, a missing handler and a destroyed owner or messenger. Calls are queued rather
 * than made directly: invoke returns a task, and runTask waits for its reply. Handlers are set
 * through temporary channels, so a channel need not stay alive for its handler to answer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QPoint>
#include <stdexcept>

#include "platform/method_channel.h"
#include "support/run_task.h"

using namespace pm::platform;

namespace {

const QString kName = QStringLiteral("plovermint/test");

MethodChannel hostEnd(Messenger& messenger) {
    return MethodChannel(messenger, kName, Messenger::Side::Host);
}
MethodChannel appEnd(Messenger& messenger) {
    return MethodChannel(messenger, kName, Messenger::Side::App);
}

}  // namespace

TEST(MethodChannel, CallsArriveOnALaterTurnAndRepliesComeBack) {
    Messenger messenger;
    QObject owner;
    QStringList seen;
    hostEnd(messenger).setHandler(&owner, [&](const MethodCall& call) {
        // Notes the call as method, space, arguments: invoking echo with n = 3 gives echo {"n":3},
        // and a call without arguments has null after the name.
        seen << call.method + QLatin1Char(' ') + renderArguments(call.arguments);
        if (call.method == QLatin1String("echo")) {
            return MethodReply::success(call.arguments);
        }
        if (call.method == QLatin1String("fail")) {
            return MethodReply::error(QStringLiteral("bad"), QStringLiteral("no."));
        }
        return MethodReply::notImplemented();
    });
    const MethodChannel app = appEnd(messenger);
    auto pending = app.invoke(QStringLiteral("echo"), QVariantMap{{QStringLiteral("n"), 3}});
    EXPECT_TRUE(seen.isEmpty()) << "never inside the caller's own call";
    const MethodReply echoed = pm::test::runTask(std::move(pending));
    EXPECT_EQ(echoed.kind, MethodReply::Kind::Value);
    EXPECT_EQ(echoed.value.toMap().value(QStringLiteral("n")).toInt(), 3);

    const MethodReply failed = pm::test::runTask(app.invoke(QStringLiteral("fail")));
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.code, QStringLiteral("bad"));
    EXPECT_EQ(failed.message, QStringLiteral("no."));
    EXPECT_EQ(pm::test::runTask(app.invoke(QStringLiteral("other"))).kind,
              MethodReply::Kind::NotImplemented);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("echo {\"n\":3}"), QStringLiteral("fail null"),
                                 QStringLiteral("other null")}));
}

TEST(MethodChannel, EachSideHasItsOwnHandler) {
    Messenger messenger;
    QObject owner;
    QString reached;
    hostEnd(messenger).setHandler(&owner, [&](const MethodCall&) {
        reached += QLatin1Char('h');
        return MethodReply::success();
    });
    appEnd(messenger).setHandler(&owner, [&](const MethodCall&) {
        reached += QLatin1Char('a');
        return MethodReply::success();
    });
    hostEnd(messenger).send(QStringLiteral("x"));
    // send gives nothing to wait on, so this invoke also carries the earlier message through: the
    // app's handler adds a, then the host's adds h. The reverse order would mean the second call
    // overtook the first.
    pm::test::runTask(appEnd(messenger).invoke(QStringLiteral("y")));
    EXPECT_EQ(reached, QStringLiteral("ah"));
}

TEST(MethodChannel, NoHandlerAndAGoneOwnerAnswerAsTheyShould) {
    Messenger messenger;
    const MethodChannel app = appEnd(messenger);
    EXPECT_EQ(pm::test::runTask(app.invoke(QStringLiteral("x"))).kind,
              MethodReply::Kind::NoHandler);

    auto owner = std::make_unique<QObject>();
    hostEnd(messenger).setHandler(owner.get(), [](const MethodCall&) {
        return MethodReply::error(QStringLiteral("e"), QStringLiteral("m"));
    });
    auto pending = app.invoke(QStringLiteral("x"));
    owner.reset();  // gone before the call arrives
    // A handler whose owner is gone does not count as absent: the reply is a success with an
    // invalid QVariant, neither the handler's error nor NoHandler.
    const MethodReply reply = pm::test::runTask(std::move(pending));
    EXPECT_EQ(reply.kind, MethodReply::Kind::Value);
    EXPECT_FALSE(reply.value.isValid());

    hostEnd(messenger).setHandler(nullptr, nullptr);
    EXPECT_EQ(pm::test::runTask(app.invoke(QStringLiteral("x"))).kind,
              MethodReply::Kind::NoHandler);
}

TEST(MethodChannel, CallsInFlightWhenTheMessengerGoesGetNoHandler) {
    auto messenger = std::make_unique<Messenger>();
    QObject owner;
    hostEnd(*messenger).setHandler(&owner, [](const MethodCall&) {
        return MethodReply::success(1);
    });
    auto pending = appEnd(*messenger).invoke(QStringLiteral("x"));
    // The owner is alive and the handler would answer 1, so NoHandler here comes from the
    // messenger's end. The pending task must still finish without it.
    messenger.reset();
    EXPECT_EQ(pm::test::runTask(std::move(pending)).kind, MethodReply::Kind::NoHandler);
}

TEST(MethodChannel, ValuesOutsideTheCodecAreRefusedAtTheCall) {
    Messenger messenger;
    const MethodChannel app = appEnd(messenger);
    // The returned task is not run, so the exception has to leave invoke itself and not arrive
    // with the reply.
    EXPECT_THROW((void)app.invoke(QStringLiteral("x"), QDateTime::currentDateTimeUtc()),
                 std::invalid_argument);
    // The QPoint sits in a list inside a map, so the check has to go down through containers.
    EXPECT_THROW(app.send(QStringLiteral("x"),
                          QVariantMap{{QStringLiteral("deep"),
                                       QVariantList{QVariant::fromValue(QPoint(1, 2))}}}),
                 std::invalid_argument);
    // The same nesting passes with a bool, 1 << 40 (past 32 bits), a double, a string and an empty
    // QVariant.
    EXPECT_TRUE(isCodecValue(QVariantMap{
        {QStringLiteral("a"), QVariantList{true, qint64(1) << 40, 2.5, QStringLiteral("t"), {}}}}));
}

TEST(MethodChannel, ArgumentsRenderAsCompactJson) {
    // Strings are quoted with inner quotes escaped, numbers and booleans stay bare, and no spaces
    // are added. The two viewId rows differ in kind, so the string "3" must keep its quotes.
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), "null"},
        {QVariantMap{{QStringLiteral("viewId"), QStringLiteral("3")}}, R"({"viewId":"3"})"},
        {QVariantMap{{QStringLiteral("viewId"), 2.5}}, R"({"viewId":2.5})"},
        {QVariantList{1, true, QStringLiteral("a\"b")}, R"([1,true,"a\"b"])"},
        {QStringLiteral("text"), R"("text")"},
        {qint64(7), "7"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(renderArguments(value), QString::fromUtf8(text)) << text;
    }
}
