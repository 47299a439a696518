#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>

#include "core/random.h"
#include "platform/url_launcher.h"

namespace pm::platform {

// The launcher of a program that the run command started against the local servers
// (scripts/run.sh). The run makes a secret of its own and names its file in
// PLOVERMINT_RUN_SECRET_FILE; the local servers' sign-in, connect and keys pages answer an
// address only when it carries this program's proof of it (core/run_proof.h): the secret's keyed
// digest of its path and every parameter, one of them a one-time "run_nonce" that makes every
// address the program opens its own. Whoever reads the address (it passes through the browser's
// command line) can change nothing of it, a page answers it once, and what a sign-in or connect
// page gives for it is a code that only this program's PKCE verifier redeems. Only http
// addresses on loopback get a proof; every other address opens as it is.
class RunSignInLauncher final : public UrlLauncher {
  public:
    static constexpr char kSecretFileVariable[] = "PLOVERMINT_RUN_SECRET_FILE";

    RunSignInLauncher(std::unique_ptr<UrlLauncher> inner, QByteArray secret,
                      core::RandomSource& random = core::RandomSource::secure());
    // Over a launcher that outlives this one.
    RunSignInLauncher(UrlLauncher& inner, QByteArray secret,
                      core::RandomSource& random = core::RandomSource::secure());

    // `inner` as this process opens addresses: over a RunSignInLauncher when the run names a
    // secret file that reads, else as it is.
    static std::unique_ptr<UrlLauncher> fromEnvironment(std::unique_ptr<UrlLauncher> inner);

    bool open(const QUrl& url) override;
    bool openWatched(const QUrl& url, LaunchFailed onFailed) override;

    // `url` with a new one-time parameter and the proof, where it takes one; the query as the
    // flow made it stays byte for byte before them.
    QUrl vouched(const QUrl& url) const;

  private:
    std::unique_ptr<UrlLauncher> owned_;
    UrlLauncher& inner_;
    QByteArray secret_;
    core::RandomSource& random_;
};

}  // namespace pm::platform
