#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <optional>

#include "core/random.h"
#include "platform/browser_hand_off.h"
#include "platform/url_launcher.h"

namespace pm::platform {

// The launcher of a program that the run command started against the local servers
// (scripts/run.sh). The run makes a secret of its own and names its file in
// PLOVERMINT_RUN_SECRET_FILE; the local servers' sign-in, connect and keys pages answer an
// address only when it carries this program's proof of it (core/run_proof.h): the secret's keyed
// digest of its path and every parameter, one of them a one-time "run_nonce" that makes every
// address the program opens its own. Nobody can change anything of such an address, a page
// answers it once (also after its server was started again in the run), and what a sign-in or
// connect page gives for it is a code that only this program's PKCE verifier redeems. The
// browser gets it through a page only this user can read (BrowserHandOff): every user reads
// command lines, and the keys page gives its session to whoever asks for its address first.
// Only http addresses on loopback get a proof and the hand-off; every other address opens as it
// is.
class RunSignInLauncher final : public UrlLauncher {
  public:
    static constexpr char kSecretFileVariable[] = "PLOVERMINT_RUN_SECRET_FILE";

    // `handOffFolder`: where the hand-off pages go (none: BrowserHandOff's own).
    RunSignInLauncher(std::unique_ptr<UrlLauncher> inner, QByteArray secret,
                      core::RandomSource& random = core::RandomSource::secure(),
                      std::optional<QString> handOffFolder = std::nullopt);
    // Over a launcher that outlives this one.
    RunSignInLauncher(UrlLauncher& inner, QByteArray secret,
                      core::RandomSource& random = core::RandomSource::secure(),
                      std::optional<QString> handOffFolder = std::nullopt);

    // `inner` as this process opens addresses: over a RunSignInLauncher when the run names a
    // secret file that reads, else as it is.
    static std::unique_ptr<UrlLauncher> fromEnvironment(std::unique_ptr<UrlLauncher> inner);

    // A vouched address opens through a hand-off page; false when none can be written (the
    // address is never handed over otherwise).
    bool open(const QUrl& url) override;
    bool openWatched(const QUrl& url, LaunchFailed onFailed) override;

    // `url` with a new one-time parameter and the proof, where it takes one; the query as the
    // flow made it stays byte for byte before them.
    QUrl vouched(const QUrl& url) const;

  private:
    // What the browser is handed for `url`: its hand-off page where it is vouched for.
    std::optional<QUrl> handed(const QUrl& url);

    std::unique_ptr<UrlLauncher> owned_;
    UrlLauncher& inner_;
    QByteArray secret_;
    core::RandomSource& random_;
    BrowserHandOff handOff_;
};

}  // namespace pm::platform
