// The sign-in part of the state file: who the traders are and their sessions.
#include <stdexcept>

#include "floor_server/auth_store.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// QUuid::fromString answers a null UUID for text it cannot parse, so the null test catches
// malformed text and a saved null id alike. The throw ends restore before the store's members are
// touched.
QUuid uuidFrom(const core::Json& json) {
    const QUuid id = QUuid::fromString(qtext(json));
    if (id.isNull()) {
        throw std::runtime_error("auth: an id is not a UUID");
    }
    return id;
}

// Hashes and serialized settings are arbitrary bytes, while a JSON string has to be valid UTF-8,
// so they cross the state file as base64.
std::string base64(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

// Decodes strictly: a stray character gives an error result instead of being skipped, so a damaged
// hash is refused rather than restored as a different one.
QByteArray unbase64(const core::Json& json) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(json.get<std::string>()),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw std::runtime_error("auth: a value is not base64");
    }
    return *decoded;
}

}  // namespace

// Traders go out in insertion order and restore inserts them in file order, so the sign-up order
// outlives a restart.
core::Json AuthStore::save() const {
    core::Json traders = core::Json::array();
    for (const auto& [id, trader] : traders_) {
        core::Json entry = {{"id", text(uuidText(id))},
                            {"provider", text(trader.provider)},
                            {"subject", text(trader.subject)},
                            {"email", text(trader.email)},
                            // The settings records in their wire form, whatever fields they grow.
                            {"push", base64(trader.push.writeToBuffer())},
                            {"emails", base64(trader.emails.writeToBuffer())},
                            {"emailLanguage", text(trader.emailLanguage)}};
        // The key is left out when no handle is set, and restore reads its absence as no handle.
        if (trader.handle) {
            entry["handle"] = text(*trader.handle);
        }
        traders.push_back(std::move(entry));
    }
    // Sessions in id order, so that the same state writes the same file.
    std::vector<QUuid> ids;
    for (const auto& [id, session] : sessions_) {
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    core::Json sessions = core::Json::array();
    for (const QUuid& id : ids) {
        const Session& session = sessions_.at(id);
        core::Json entry = {{"id", text(uuidText(id))},
                            {"trader", text(uuidText(session.traderId))},
                            {"provider", text(session.provider)},
                            {"refreshSecretHash", base64(session.refreshSecretHash)},
                            {"refreshExpiresMs", session.refreshExpiresMs}};
        // A refresh's grace, while it lasts: a restart keeps it.
        if (inGrace(session)) {
            core::Json issued = core::Json::array();
            for (const QByteArray& hash : session.graceSecretHashes) {
                issued.push_back(base64(hash));
            }
            // The end is an absolute time on the clock, so time spent stopped counts against the
            // grace: saved with 200 s left and restored 250 s later, the session is no longer in
            // grace.
            entry["grace"] = {{"presentedSecretHash", base64(session.presentedSecretHash)},
                              {"issuedSecretHashes", std::move(issued)},
                              {"untilMs", session.graceUntilMs}};
        }
        sessions.push_back(std::move(entry));
    }
    return {{"traders", traders}, {"sessions", sessions}};
}

// Builds the three maps in locals and moves them into the members only after the last entry has
// been read. A missing key, a bad id or bad base64 throws before that, and the store keeps the
// state it had.
void AuthStore::restore(const core::Json& json) {
    core::InsertionOrderedMap<QUuid, Trader> traders;
    std::unordered_map<QString, QUuid, core::KeyHash> bySubject;
    for (const core::Json& entry : json.at("traders")) {
        Trader trader;
        trader.id = uuidFrom(entry.at("id"));
        trader.provider = qtext(entry.at("provider"));
        trader.subject = qtext(entry.at("subject"));
        trader.email = qtext(entry.at("email"));
        if (entry.contains("handle")) {
            trader.handle = qtext(entry.at("handle"));
        }
        trader.push = api::PushSettingsWire::fromBuffer(unbase64(entry.at("push")));
        trader.emails = api::EmailSettingsWire::fromBuffer(unbase64(entry.at("emails")));
        trader.emailLanguage = qtext(entry.at("emailLanguage"));
        // emplace refuses a key that is already there, so two entries of "github" and "42", both
        // keyed "github:42", stop the restore instead of leaving the index pointing at just one of
        // them.
        if (!bySubject.emplace(trader.provider + u':' + trader.subject, trader.id).second) {
            throw std::runtime_error("auth: two traders of one provider identity");
        }
        // The id is copied out first, since the trader is moved in the next call and the order in
        // which arguments are evaluated is not fixed.
        const QUuid id = trader.id;
        traders.insertOrAssign(id, std::move(trader));
    }
    std::unordered_map<QUuid, Session, core::KeyHash> sessions;
    for (const core::Json& entry : json.at("sessions")) {
        Session session;
        session.traderId = uuidFrom(entry.at("trader"));
        // Traders are read before sessions so that this lookup can tell whether the session's
        // owner was restored.
        if (traders.find(session.traderId) == nullptr) {
            throw std::runtime_error("auth: a session of no trader");
        }
        session.provider = qtext(entry.at("provider"));
        session.refreshSecretHash = unbase64(entry.at("refreshSecretHash"));
        session.refreshExpiresMs = core::asInt(entry.at("refreshExpiresMs"), "refreshExpiresMs");
        // A session saved outside a refresh's grace, or before the grace was kept, has none.
        if (const auto grace = entry.find("grace"); grace != entry.end()) {
            session.presentedSecretHash = unbase64(grace->at("presentedSecretHash"));
            for (const core::Json& hash : grace->at("issuedSecretHashes")) {
                session.graceSecretHashes.push_back(unbase64(hash));
            }
            session.graceUntilMs = core::asInt(grace->at("untilMs"), "untilMs");
        }
        sessions.emplace(uuidFrom(entry.at("id")), std::move(session));
    }
    traders_ = std::move(traders);
    traderBySubject_ = std::move(bySubject);
    sessions_ = std::move(sessions);
    // Grants from before the restore could name sessions that are gone. The restored sessions
    // start with no access tokens, which matches the empty map.
    grants_.clear();
}

}  // namespace pm::floor
