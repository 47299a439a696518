#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pm::core {

// The run's proof of an address that the run's program opens on a local server (scripts/run.sh
// makes a secret for every run, which the program and the servers read): the secret's keyed
// digest of the address's path and every parameter of its query, so that whoever has the address
// (the browser, or anyone it reached past the hand-off that keeps it off command lines) can
// change nothing that decides what the page does, and a one-time parameter, so that no two
// addresses of the program are alike.
inline constexpr char kRunProofField[] = "run_proof";
inline constexpr char kRunNonceField[] = "run_nonce";

using AddressParameters = QList<QPair<QString, QString>>;

// What the proof is a digest of: the path, "?", then each parameter (decoded) as
// "name=value" with both percent-encoded, sorted, joined with "&"; "run_proof" itself and the
// names in `leftOut` are not part of it.
QByteArray runProofSubject(const QString& path, const AddressParameters& parameters,
                           const QStringList& leftOut = {});
QString runProofOf(QByteArrayView secret, const QString& path, const AddressParameters& parameters,
                   const QStringList& leftOut = {});

// Whether `parameters` carry the proof of their own path and parameters; never with an empty
// secret or proof. A name given twice is never proved: a page reads one of them.
bool provesRun(QByteArrayView secret, const QString& path, const AddressParameters& parameters,
               const QStringList& leftOut = {});

}  // namespace pm::core
