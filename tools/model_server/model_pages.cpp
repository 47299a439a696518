// The gateway's web pages: the authorisation page of the key exchange, the keys page and the
// privacy page.
#include <QDateTime>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "core/run_proof.h"
#include "model_server/model_server.h"
#include "platform/browser_tabs.h"
#include "tool_support/app_redirect.h"
#include "tool_support/server_guard.h"

namespace pm::models {

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The authorisation page's answer replaces the page in its tab's history, so that the tab holds
// one page, which the product's last page may then close (a browser lets a page close only a tab
// that holds no other). The form goes as a script's post, which says where the answer sends the
// browser; the browser goes there in place of the page. Without scripts it is an ordinary form.
constexpr char kAnswerInPlaceScript[] =
    "<script>\n"
    "(function () {\n"
    "  var form = document.forms[0];\n"
    "  form.addEventListener(\"submit\", function (event) {\n"
    "    if (!event.submitter || !window.fetch) return;\n"
    "    event.preventDefault();\n"
    "    var fields = new URLSearchParams(new FormData(form));\n"
    "    fields.set(event.submitter.name, event.submitter.value);\n"
    "    fetch(form.action, {method: \"POST\", body: fields,\n"
    "                        headers: {\"Accept\": \"application/json\"}})\n"
    "      .then(function (reply) { return reply.json(); })\n"
    "      .then(function (answer) {\n"
    "        if (answer.location) { location.replace(answer.location); return; }\n"
    "        document.open(); document.write(answer.page); document.close();\n"
    "      })\n"
    "      .catch(function () { form.submit(); });\n"
    "  });\n"
    "})();\n"
    "</script>\n";

// How long a session of the keys page lasts, on the server's clock.
constexpr std::int64_t kKeysSessionMs = 60 * 60 * 1000;

HttpReply page(int status, const QString& title, const QString& bodyHtml) {
    const QString html = QStringLiteral(
                             "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                             "</head><body><h1>%1</h1>%2</body></html>\n")
                             .arg(escaped(title), bodyHtml);
    return HttpReply{
        .status = status, .contentType = "text/html; charset=utf-8", .body = html.toUtf8()};
}

HttpReply redirect(const QUrl& to) {
    HttpReply reply{.status = 302, .body = "Redirecting\n"};
    reply.headers.append({"Location", to.toString(QUrl::FullyEncoded).toUtf8()});
    return reply;
}

// The fields of a form body or a query, "+" read as a space.
QUrlQuery formFields(const QByteArray& body) {
    QByteArray spaced = body;
    spaced.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(spaced));
}

QString hiddenFields(const QUrlQuery& fields) {
    QString out;
    for (const auto& [name, value] : fields.queryItems(QUrl::FullyDecoded)) {
        out += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                   .arg(escaped(name), escaped(value));
    }
    return out;
}

// `url` with the parameters added after its own query, which stays as it was written (the
// callback the app gave is kept whole).
QUrl withParameters(QUrl url, const QList<QPair<QString, QString>>& parameters) {
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty()) {
            query += u'&';
        }
        query += QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' +
                                     QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// The answer to the authorisation page's script: where a redirect goes, or the page.
HttpReply answeredInPlace(const HttpRequest& request, const HttpReply& reply) {
    const bool script =
        request.method == "POST" &&
        request.header("accept").value_or(QByteArray()).contains("application/json");
    if (!script) {
        return reply;
    }
    for (const auto& [name, value] : reply.headers) {
        if (reply.status == 302 && name == "Location") {
            return jsonReply(QJsonObject{{"location", QString::fromUtf8(value)}});
        }
    }
    return jsonReply(QJsonObject{{"page", QString::fromUtf8(reply.body)}}, reply.status);
}

}  // namespace

QByteArrayView ModelServer::authPageScript() {
    return kAnswerInPlaceScript;
}

HttpReply ModelServer::authPage(const HttpRequest& request) {
    return answeredInPlace(request, authAnswer(request));
}

HttpReply ModelServer::authAnswer(const HttpRequest& request) {
    // The trader's answer comes back as a form post of the same fields with "decision".
    const bool answered = request.method == "POST";
    const QUrlQuery fields = answered ? formFields(request.body) : request.query;
    const auto field = [&](const char* name) {
        return fields.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString callback = field("callback_url");
    const QString state = field("state");
    // A code (or an error) goes only where the program's own connect flow has it come back: an
    // address on 127.0.0.1 (the product site's page of a run is one) or the program's scheme,
    // read as the browser will read it. Any other is refused before anything else, with no
    // redirect at all.
    const QUrl callbackUrl(callback, QUrl::StrictMode);
    if (!callback.isEmpty()) {
        std::optional<QString> refused = tools::appRedirectRefusal(callback);
        if (!refused && !callbackUrl.isValid()) {
            refused = QStringLiteral("is no address written as addresses are");
        }
        if (refused) {
            return page(400, QStringLiteral("Bad callback"),
                        QStringLiteral("<p>callback_url %1: the answer goes only to an address "
                                       "on 127.0.0.1 or of PloverMint's own scheme.</p>")
                            .arg(escaped(*refused)));
        }
    }
    const auto back = [&](QList<QPair<QString, QString>> parameters) {
        if (fields.hasQueryItem(QStringLiteral("state"))) {
            parameters.append({QStringLiteral("state"), state});
        }
        return redirect(withParameters(callbackUrl, parameters));
    };
    const auto invalid = [&](const QString& why) {
        if (!callback.isEmpty()) {
            return back({{QStringLiteral("error"), QStringLiteral("invalid_request")},
                         {QStringLiteral("error_description"), why}});
        }
        return page(400, QStringLiteral("Bad request"), QStringLiteral("<p>%1.</p>").arg(why));
    };

    // With the run's secret, a key is made only for an address that the run's program opened:
    // its proof covers every parameter (the callback, the challenge and its method, the state,
    // the label) but the trader's answer.
    const bool vouched =
        options_.runSecret.isEmpty() ||
        core::provesRun(options_.runSecret, QStringLiteral("/auth"),
                        fields.queryItems(QUrl::FullyDecoded), {QStringLiteral("decision")});
    // Nor does any other address get an answer sent back, a refusal included: whoever has a
    // trader's browser open a page would otherwise send it to any port of 127.0.0.1 with the
    // parameters of their choosing.
    if (!vouched) {
        return page(403, QStringLiteral("Not from PloverMint"),
                    QStringLiteral("<p>This server answers an authorisation (with a key, or with a "
                                   "refusal sent back) only for a request that PloverMint of this "
                                   "run opened. Connect again from PloverMint's assistant.</p>"));
    }
    // S256 only: with "plain" (which a missing method means) the challenge that the address
    // shows would be the verifier itself.
    const QString challenge = field("code_challenge");
    if (challenge.isEmpty()) {
        return invalid(QStringLiteral("code_challenge is required"));
    }
    if (field("code_challenge_method") != u"S256") {
        return invalid(QStringLiteral("code_challenge_method must be S256"));
    }
    const QString mark = QStringLiteral("authorization ") + challenge;
    if (answers_.contains(mark)) {
        if (!callback.isEmpty()) {
            return back({{QStringLiteral("error"), QStringLiteral("invalid_request")},
                         {QStringLiteral("error_description"),
                          QStringLiteral("this authorisation was answered already")}});
        }
        return page(403, QStringLiteral("Answered already"),
                    QStringLiteral("<p>This authorisation was answered already; each works once. "
                                   "Connect again from PloverMint's assistant.</p>"));
    }
    std::optional<bool> allowed;
    if (options_.authorize == Authorize::allow) {
        allowed = true;
    } else if (options_.authorize == Authorize::deny) {
        allowed = false;
    } else if (answered) {
        allowed = field("decision") == u"allow";
    }
    if (!allowed) {
        QUrlQuery kept = fields;
        kept.removeAllQueryItems(QStringLiteral("decision"));
        const QString label =
            field("key_label").isEmpty() ? QStringLiteral("an app") : field("key_label");
        return page(
            200, QStringLiteral("Authorize ") + label,
            QStringLiteral("<p>%1 asks for a key to the local model server's account.</p>"
                           "<form method=\"post\" action=\"/auth\">%2"
                           "<button name=\"decision\" value=\"allow\">Allow</button> "
                           "<button name=\"decision\" value=\"deny\">Deny</button></form>"
                           "%3")
                .arg(escaped(label), hiddenFields(kept),
                     callback.isEmpty() ? QString()
                                        : QLatin1String(kAnswerInPlaceScript) +
                                              QLatin1String(platform::kReplacesEarlierTabsScript)));
    }
    answers_.take(mark);
    if (!*allowed) {
        if (!callback.isEmpty()) {
            return back({{QStringLiteral("error"), QStringLiteral("access_denied")}});
        }
        return page(200, QStringLiteral("Not allowed"), QStringLiteral("<p>No key was made.</p>"));
    }
    const QString code = accounts_.issueCode(challenge, field("key_label"));
    if (!callback.isEmpty()) {
        return back({{QStringLiteral("code"), code}});
    }
    return page(200, QStringLiteral("Your code"),
                QStringLiteral("<p>Paste this code into the app. It works once, for 10 minutes."
                               "</p><p><code id=\"code\">%1</code></p>")
                    .arg(escaped(code)));
}

std::optional<QString> ModelServer::keysSession(const HttpRequest& request,
                                                const QString& formSession) {
    const std::int64_t now = clock_->nowMilliseconds();
    std::erase_if(keysPageSessions_, [&](const auto& entry) { return entry.second <= now; });
    if (!formSession.isEmpty() && keysPageSessions_.contains(formSession)) {
        return formSession;
    }
    const QList<QPair<QString, QString>> query = request.query.queryItems(QUrl::FullyDecoded);
    const QString proof = request.query.queryItemValue(QLatin1String(core::kRunProofField));
    // The address the program opened shows the page once, to the trader's browser, which the
    // program hands it to through a page only its user reads: whoever had it after finds it used.
    const bool programsVisit =
        request.method == "GET" &&
        core::provesRun(options_.runSecret, QStringLiteral("/settings/keys"), query) &&
        answers_.take(QStringLiteral("keys page ") + proof);
    if (!programsVisit && !tools::carriesSecret(request, options_.runSecret)) {
        return std::nullopt;
    }
    const QString session = randomToken(32);
    keysPageSessions_.emplace(session, now + kKeysSessionMs);
    return session;
}

HttpReply ModelServer::keysPage(const HttpRequest& request) {
    const bool post = request.method == "POST";
    const QUrlQuery form = post ? formFields(request.body) : QUrlQuery();
    // A server of no run (no secret) has no one to tell apart: its page is anyone's, as its
    // authorisation page is.
    std::optional<QString> session;
    if (!options_.runSecret.isEmpty()) {
        session = keysSession(request,
                              form.queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded));
        if (!session) {
            return page(403, QStringLiteral("Open this page from PloverMint"),
                        QStringLiteral("<p>The keys of this account are shown and made only for "
                                       "the browser that PloverMint sent here, once for each time "
                                       "it does (Paste a key, then Open OpenRouter keys), or for a "
                                       "script with the run's secret.</p>"));
        }
    }
    QString shown;
    if (post) {
        const QString label =
            form.queryItemValue(QStringLiteral("label"), QUrl::FullyDecoded).trimmed();
        const QString key = accounts_.makeKey(label);
        shown = QStringLiteral(
                    "<p>Your new key, shown this once:</p><p><code id=\"key\">%1</code>"
                    "</p>")
                    .arg(escaped(key));
    }
    // Labels and dates only: no part of a key.
    QString rows;
    for (const KeyRecord& record : accounts_.keys()) {
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(escaped(record.label),
                         QDateTime::fromMSecsSinceEpoch(record.createdMs, Qt::UTC)
                             .toString(Qt::ISODate));
    }
    const QString sessionField =
        session ? QStringLiteral("<input type=\"hidden\" name=\"session\" value=\"%1\">")
                      .arg(escaped(*session))
                : QString();
    return page(200, QStringLiteral("API keys"),
                shown + QStringLiteral("<table><tr><th>Label</th><th>Made</th></tr>%1</table>"
                                       "<form method=\"post\" action=\"/settings/keys\">%2"
                                       "<input name=\"label\" placeholder=\"Label\"> "
                                       "<button>Make a key</button></form>")
                            .arg(rows, sessionField));
}

HttpReply ModelServer::privacyPage() const {
    const QString where =
        options_.stateFile.isEmpty()
            ? QStringLiteral("in memory only and until it stops")
            : QStringLiteral("in its state file on this machine, readable by its owner only");
    return page(200, QStringLiteral("Privacy"),
                QStringLiteral(
                    "<p>This is a local stand-in for the AI gateway. It keeps, %1: the account's "
                    "credit, the API keys with their labels and what each spent, and which "
                    "authorisations and keys page addresses of this run were answered; the "
                    "authorisation codes not yet used or expired and the keys page's sessions it "
                    "keeps in memory only.</p>"
                    "<p>It keeps no messages: a completion is answered from the request alone and "
                    "forgotten. Its log names each request's method, path and status, never a "
                    "key, a header or a body.</p>")
                    .arg(where));
}

}  // namespace pm::models
