// The check the floor's pages fuzz target holds every reply to (support/served_replies.h): the
// floor's own replies pass it, those that echo markup as text among them, and a reply with a
// planted markup echo in a page, or a planted header echo, fails it, as does a redirect anywhere
// but to the program.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "floor_server/floor_http.h"
#include "floor_server/fuzz/floor_pages_markup.h"
#include "floor_server/identity_providers.h"
#include "support/foreign_redirects.h"
#include "support/served_replies.h"
#include "tool_support/app_redirect.h"
#include "tool_support/http_wire.h"

namespace {

using pm::floor::Fields;
using pm::floor::PageReply;
using pm::test::floorPagesMarkup;
using pm::test::servedReplyFault;

constexpr char kChallenge[] = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

class ServedReplies : public ::testing::Test {
  protected:
    static pm::floor::FloorOptions options() {
        pm::floor::FloorOptions o;
        o.approveAs = QStringLiteral("erin");
        return o;
    }
    // A Google sign-in whose redirect address holds markup (encoded, as an address is written),
    // answered at once, by the trader's name (which ends on a page), or refused.
    PageReply google(const QString& responseType, const QString& trader,
                     pm::floor::IdentityProviders& identity,
                     const QString& redirect = QStringLiteral("plovermint:%3Cscript%3E")) {
        const Fields query{{"client_id", options_.googleClientId},
                           {"redirect_uri", redirect},
                           {"response_type", responseType},
                           {"code_challenge_method", QStringLiteral("S256")},
                           {"code_challenge", QString::fromLatin1(kChallenge)},
                           {"state", QStringLiteral("<b>s</b>")},
                           {"trader", trader}};
        return identity.googleAuthorize(query);
    }
    static std::optional<QString> faultOf(const PageReply& page) {
        return servedReplyFault(pm::tools::encodeReply(pm::floor::toHttp(page)),
                                floorPagesMarkup());
    }

    pm::core::FakeClock clock_{1767607230000};
    pm::floor::FloorOptions options_ = options();
    pm::floor::IdentityProviders identity_{clock_, options_, QUrl("http://127.0.0.1:9/")};
    // Without a name to approve as and without the run's secret: every sign-in is refused.
    pm::floor::FloorOptions refusingOptions_;
    pm::floor::IdentityProviders refusing_{clock_, refusingOptions_, QUrl("http://127.0.0.1:9/")};
};

TEST_F(ServedReplies, TheFloorsRepliesPassThoseThatEchoMarkupAsTextAmongThem) {
    // An address with markup as it is, not encoded, is no address: refused in a text.
    const PageReply unencoded =
        google(QStringLiteral("code"), {}, identity_, QStringLiteral("plovermint:<script>"));
    ASSERT_EQ(unencoded.status, 400);
    EXPECT_EQ(faultOf(unencoded), std::nullopt);
    // A refused sign-in goes back to the address with the error, which the text of the redirect
    // names: text, not a page.
    const PageReply refused = google(QStringLiteral("token"), {}, identity_);
    ASSERT_EQ(refused.status, 302);
    ASSERT_TRUE(refused.body.contains("plovermint:%3Cscript%3E"));
    EXPECT_EQ(faultOf(refused), std::nullopt);
    const PageReply redirected = google(QStringLiteral("code"), {}, identity_);
    ASSERT_EQ(redirected.status, 302);
    EXPECT_EQ(faultOf(redirected), std::nullopt);
    // Answered in the browser, the sign-in ends on a page that hands the address to the app.
    const PageReply answered = google(QStringLiteral("code"), QStringLiteral("erin"), identity_);
    ASSERT_EQ(answered.status, 200);
    ASSERT_TRUE(answered.refresh.has_value());
    EXPECT_EQ(faultOf(answered), std::nullopt);
    const PageReply refusal = google(QStringLiteral("code"), {}, refusing_);
    ASSERT_EQ(refusal.status, 403);
    EXPECT_EQ(faultOf(refusal), std::nullopt);
    EXPECT_EQ(faultOf(pm::floor::textPage(404, "No control action <script>alert(1)</script>")),
              std::nullopt);
}

TEST_F(ServedReplies, AMarkupEchoInAPageFailsItTheSameTextAsTextDoesNot) {
    const PageReply page = google(QStringLiteral("code"), QStringLiteral("erin"), identity_);
    ASSERT_EQ(page.status, 200);
    const struct {
        const char* echo;
        const char* fault;
    } cases[] = {
        {"<script>alert(1)</script>", "an element the page does not write: <script>"},
        {"<SCRIPT>alert(1)</SCRIPT>", "an element the page does not write: <SCRIPT>"},
        {"<img src=x onerror=alert(1)>", "an element the page does not write: <img"},
        {"<p id=\"x\" onmouseover=\"alert(1)\">",
         "an attribute the page does not write: onmouseover"},
        {"<!-- x -->", "markup the page does not write: <!--"},
        {"</ x>", "markup the page does not write: </ x>"},
    };
    for (const auto& c : cases) {
        PageReply echoed = page;
        echoed.body += c.echo;
        const std::optional<QString> fault = faultOf(echoed);
        ASSERT_TRUE(fault.has_value()) << c.echo;
        EXPECT_TRUE(fault->startsWith(QLatin1String(c.fault)))
            << c.echo << ": " << qPrintable(*fault);
        echoed.contentType = "text/plain; charset=utf-8";
        EXPECT_EQ(faultOf(echoed), std::nullopt) << c.echo;
        echoed.contentType = "";  // a browser guesses at a body without a type
        EXPECT_NE(faultOf(echoed), std::nullopt) << c.echo;
    }
}

// The check of where a redirect goes, beside the pages' own: every address the pages refuse as
// a redirect fails it, a browser's reading and QUrl's told apart, and the program's own pass.
TEST_F(ServedReplies, ARedirectAnywhereButToTheProgramFailsIt) {
    for (const auto& [what, address] : pm::test::foreignRedirects(5555)) {
        EXPECT_NE(pm::test::redirectFault(address), std::nullopt) << what;
        EXPECT_NE(pm::tools::appRedirectRefusal(address), std::nullopt) << what;
    }
    for (const auto& [what, address] : pm::test::ownRedirects(5555)) {
        EXPECT_EQ(pm::test::redirectFault(address), std::nullopt) << what;
        EXPECT_EQ(pm::tools::appRedirectRefusal(address), std::nullopt) << what;
        EXPECT_EQ(pm::test::redirectFault(address + "?code=a%2Bb&state=s"), std::nullopt) << what;
    }
}

TEST_F(ServedReplies, AHeaderEchoOfTheRequestsCharactersFailsIt) {
    const pm::test::ServedMarkup& markup = floorPagesMarkup();
    // Before it is written: a header's value with a character the request chose.
    for (const char* value : {"plovermint://auth\r\nSet-Cookie: a=b", "a\nb", "a\rb",
                              "a\x01"
                              "b",
                              "a\x7f"}) {
        EXPECT_NE(pm::test::headerFault("Location", value, markup), std::nullopt) << value;
    }
    EXPECT_EQ(pm::test::headerFault("Location", "plovermint:<script>?code=a%0D%0A", markup),
              std::nullopt);
    EXPECT_NE(pm::test::headerFault("Set-Cookie", "a=b", markup), std::nullopt);
    // As it goes out: a line break the request chose splits the head.
    const QByteArray body = "Redirecting\n";
    const QByteArray head =
        "HTTP/1.1 302 Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12\r\n"
        "Cache-Control: no-store\r\nConnection: close\r\n";
    EXPECT_EQ(servedReplyFault(head + "Location: x:y\r\n\r\n" + body, markup), std::nullopt);
    const struct {
        QByteArray location;
        const char* fault;
    } cases[] = {
        {"x:y\r\nSet-Cookie: a=b", "a header the server does not write: Set-Cookie"},
        {"x:y\r\nContent-Length: 0", "the header Content-Length twice"},
        {"x:y\r\n\r\n<script>", "a body of 24 bytes where the head says 12"},
        {"x:y\r\nno colon", "a head line that is not a header: no colon"},
        {QByteArray("x:\0y", 4), "a control character in the header Location"},
        {"x:\ny", "a control character in the header Location"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> fault =
            servedReplyFault(head + "Location: " + c.location + "\r\n\r\n" + body, markup);
        ASSERT_TRUE(fault.has_value()) << c.location.data();
        EXPECT_EQ(*fault, QLatin1String(c.fault));
    }
    EXPECT_EQ(servedReplyFault(head + "Location: x:y\r\n", markup),
              QStringLiteral("a head that does not end"));
}

}  // namespace
