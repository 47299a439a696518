// A sign-in's return to the program: the address a second start hands over (its arguments, or a
// line on the single-instance socket), taken as the waiting sign-in sheet takes it, and read by
// the flows that wait for it (Apple's and GitHub's callback, the AI gateway's key exchange). Bad
// input is ignored or fails with the flows' own errors, never otherwise; the address never goes
// to the log with its query or fragment, which carry the codes; the provider's reason for a
// refusal is said on one line and cut to its length.
//
// The input is the arguments of a second start, split at zero bytes, and at the same time the
// line it would write to the socket.
#include <QUrlQuery>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/auth/sign_in_flows.h"
#include "app/strategy/assistant/open_router_replies.h"
#include "platform/single_instance.h"
#include "platform/web_auth_session.h"
#include "support/fuzz_check.h"

namespace sign_in_callbacks_fuzz {

namespace replies = pm::app::strategy::open_router_replies;

const QString kScheme = QStringLiteral("plovermint");

void readByFlows(const QString& address) {
    if (const auto query = pm::app::auth::callbackQuery(address)) {
        for (const QString& key :
             {QStringLiteral("state"), QStringLiteral("code"), QStringLiteral("id_token")}) {
            if (std::count_if(query->begin(), query->end(),
                              [&](const auto& item) { return item.first == key; }) > 1) {
                pm::test::fuzzCheckFailed("a flow's own parameter is never taken twice");
            }
        }
    }
    // What the screen would say of an answer with an error: one line, its reason cut to length.
    const QUrlQuery answer{QUrl(address)};
    const QString error = answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        const QString said = pm::app::auth::providerAnswerText(
            QStringLiteral("GitHub"), error,
            pm::platform::answerText(answer, QStringLiteral("error_description")),
            QStringLiteral("access_denied"));
        if (said.contains(u'\n') || said.contains(u'\r')) {
            pm::test::fuzzCheckFailed("the provider's answer is said on one line");
        }
        if (said.size() > pm::app::auth::kShownReasonLength + 64) {
            pm::test::fuzzCheckFailed("the provider's reason is cut to its length");
        }
    }
    try {
        const replies::Parameters parameters =
            QUrlQuery(QUrl(address)).queryItems(QUrl::FullyDecoded);
        static_cast<void>(replies::onlyValue(parameters, QStringLiteral("state")));
        static_cast<void>(replies::answeredCode(parameters));
    } catch (const pm::app::strategy::OpenRouterException&) {
    }
}

bool claim(const QUrl& url) {
    const QString logged = pm::platform::addressForLog(url);
    if (logged.contains(u'?') || logged.contains(u'#')) {
        pm::test::fuzzCheckFailed("the log never carries the query or the fragment");
    }
    if (url.scheme().compare(kScheme, Qt::CaseInsensitive) != 0) {
        return false;
    }
    readByFlows(url.toString(QUrl::FullyEncoded));
    return true;
}

pm::platform::SingleInstance& instance() {
    // Never listens: messages are handed to it directly.
    static pm::platform::SingleInstance* const single = [] {
        auto* made = new pm::platform::SingleInstance(QStringLiteral("/nonexistent/plovermint"));
        made->setClaim(claim);
        return made;
    }();
    return *single;
}

}  // namespace sign_in_callbacks_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pm::platform::SingleInstance;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0')) {
        arguments.append(QString::fromLocal8Bit(argument));
    }
    const QString own = SingleInstance::messageFor(arguments, sign_in_callbacks_fuzz::kScheme);
    if (own != SingleInstance::kActivate && !arguments.contains(own)) {
        pm::test::fuzzCheckFailed("the message is one of the arguments");
    }
    sign_in_callbacks_fuzz::instance().handleMessage(own);
    // The line the running instance reads off its socket.
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) {
        sign_in_callbacks_fuzz::instance().handleMessage(QString::fromUtf8(
            bytes.left(std::min(end + 1, SingleInstance::kMaxMessage)).trimmed()));
    }
    return 0;
}
