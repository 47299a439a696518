/*
 * Makes and checks a keyed digest over an address's path and parameters. Both directions build
 * their input with runProofSubject, so any change to its layout invalidates proofs made with the
 * earlier one.
 */
#include "core/run_proof.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

#include "core/keyed_digest.h"

namespace pm::core {

namespace {

bool leftOutOf(const QString& name, const QStringList& leftOut) {
    return name == QLatin1String(kRunProofField) || leftOut.contains(name);
}

}  // namespace

QByteArray runProofSubject(const QString& path, const AddressParameters& parameters,
                           const QStringList& leftOut) {
    QList<QByteArray> items;
    for (const auto& [name, value] : parameters) {
        if (!leftOutOf(name, leftOut)) {
            // Encoding keeps the separators unambiguous: a value "1&b=2" becomes "1%26b%3D2" and
            // cannot pass for a second parameter.
            items.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
        }
    }
    // Sorting makes the digest independent of the order in which the parameters arrive.
    std::sort(items.begin(), items.end());
    return QUrl::toPercentEncoding(path, "/") + '?' + items.join('&');
}

QString runProofOf(QByteArrayView secret, const QString& path, const AddressParameters& parameters,
                   const QStringList& leftOut) {
    return keyedDigest(secret, runProofSubject(path, parameters, leftOut));
}

bool provesRun(QByteArrayView secret, const QString& path, const AddressParameters& parameters,
               const QStringList& leftOut) {
    if (secret.isEmpty()) {
        return false;
    }
    QString proof;
    QSet<QString> names;
    for (const auto& [name, value] : parameters) {
        // Left-out names are skipped before the duplicate check, so they may repeat without
        // spoiling the proof.
        if (leftOut.contains(name)) {
            continue;
        }
        if (names.contains(name)) {
            return false;
        }
        names.insert(name);
        if (name == QLatin1String(kRunProofField)) {
            proof = value;
        }
    }
    // A missing proof and an empty one both end here, before any digest is computed.
    if (proof.isEmpty()) {
        return false;
    }
    return sameSecret(runProofOf(secret, path, parameters, leftOut).toLatin1(), proof.toLatin1());
}

}  // namespace pm::core
