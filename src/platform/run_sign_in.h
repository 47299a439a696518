#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>

#include "platform/url_launcher.h"

namespace pm::platform {

// The launcher of a program that the run command started against the local servers
// (scripts/run.sh). The run makes a secret of its own and names its file in
// PLOVERMINT_RUN_SECRET_FILE; the local sign-in pages approve a request only when its address
// carries this program's proof of it, "run_proof": the secret's keyed digest of the request's
// PKCE challenge (of its state where it has none, as Apple's). Whoever reads the address (it
// passes through the browser's command line) can approve nothing but this program's own request,
// whose code only this program can redeem. Only http addresses on loopback get a proof; every
// other address opens as it is.
class RunSignInLauncher final : public UrlLauncher {
  public:
    static constexpr char kSecretFileVariable[] = "PLOVERMINT_RUN_SECRET_FILE";

    RunSignInLauncher(std::unique_ptr<UrlLauncher> inner, QByteArray secret);
    // Over a launcher that outlives this one.
    RunSignInLauncher(UrlLauncher& inner, QByteArray secret);

    // `inner` as this process opens addresses: over a RunSignInLauncher when the run names a
    // secret file that reads, else as it is.
    static std::unique_ptr<UrlLauncher> fromEnvironment(std::unique_ptr<UrlLauncher> inner);

    bool open(const QUrl& url) override;
    bool openWatched(const QUrl& url, LaunchFailed onFailed) override;

    // `url` with the proof where it takes one.
    QUrl vouched(const QUrl& url) const;

  private:
    std::unique_ptr<UrlLauncher> owned_;
    UrlLauncher& inner_;
    QByteArray secret_;
};

}  // namespace pm::platform
