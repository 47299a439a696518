/*
 * Decides which public names traders may hold, keeps their mail settings, and tracks the devices
 * registered for push. Name questions meet in verdict(): claim() throws on any answer but
 * available, suggest() tries candidates against it, and handleVerdict() puts a GitHub subject to
 * it. Names and mail settings are written to the Trader passed in, so a claim is seen by later
 * checks once that record is among auth_.traders(). Devices live in devices_, one entry per token,
 * and are all that save() and restore() carry; names given to reserve() are not saved.
 */
#include "floor_server/floor_identity.h"

#include <QRegularExpression>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// This limit and the platform's are inclusive: a text of exactly this length is still accepted.
constexpr qsizetype kMaxTokenLength = 4096;
constexpr qsizetype kMaxPlatformLength = 32;
// Must agree with the pattern in verdict(), which wants one leading character and at least two
// more; suggest() pads anything shorter.
constexpr qsizetype kMinNameLength = 3;
// Leaves room for a number after it within the 20 characters of a name.
constexpr qsizetype kSuggestionStemLength = 14;

// Compared as whole names through lookAlikeKey(), so "Admin" is refused while "admin1" passes this
// list.
const QStringList& reservedHandles() {
    static const QStringList names{"admin",  "administrator", "floor", "plovermint", "support",
                                   "system", "moderator",     "mod",   "staff",      "exchange"};
    return names;
}

// Entries must be lower case, because isObjectionable() lowers the text and not the words.
const QStringList& objectionableWords() {
    static const QStringList words{"idiot", "stupid", "scam"};
    return words;
}

// What two names look alike by: case and "-" against "_" do not tell them apart.
QString lookAlikeKey(const QString& name) {
    // "Ann-Lee" and "ann_lee" both give "ann_lee". The key serves comparison only; a claimed
    // handle keeps the spelling it was typed in.
    return name.toLower().replace(u'-', u'_');
}

QString qtext(const core::Json& object, std::string_view key) {
    return core::readQString(object, key);
}

}  // namespace

// Finds a word anywhere in the text, also inside a longer one: "Scampi" is objectionable because
// it contains "scam".
bool isObjectionable(const QString& text) {
    const QString lower = text.toLower();
    return std::ranges::any_of(objectionableWords(),
                               [&](const QString& word) { return lower.contains(word); });
}

FloorIdentity::FloorIdentity(AuthStore& auth, QStringList listingAdmins)
    : auth_(auth), listingAdmins_(std::move(listingAdmins)) {}

api::TraderNameWire FloorIdentity::nameOf(const Trader& trader) const {
    api::TraderNameWire name;
    name.name = trader.handle;
    name.github = trader.provider == u"github";
    name.apple = trader.provider == u"apple";
    name.listingAdmin = isListingAdmin(trader);
    // Bots are not on this floor yet: nobody has one, and none can be made.
    name.strategyAvailable = false;
    name.hasStrategy = false;
    return name;
}

bool FloorIdentity::isListingAdmin(const Trader& trader) const {
    // The match is exact, case included, and the provider is part of it, so the same subject under
    // another provider gains no rights.
    return listingAdmins_.contains(trader.provider + u':' + trader.subject);
}

void FloorIdentity::reserve(const QString& handle) {
    // Only the case is folded here; looksLikeAHeldName() folds "-" and "_" when it compares.
    // Reserving a name twice changes nothing.
    reserved_.insert(handle.toLower());
}

// The first check that fails gives the answer, so a name that is both reserved and held reports
// reserved.
api::UsernameStatus FloorIdentity::verdict(const Trader& trader, const QString& name) const {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{2,19}$"));
    // Comes before any look at the name: a trader with a handle gets this answer even for that
    // same handle, which makes a claim a one-time act.
    if (trader.handle) {
        return api::UsernameStatus::alreadyNamed;
    }
    if (!valid.match(name).hasMatch()) {
        return api::UsernameStatus::invalid;
    }
    const QString key = lookAlikeKey(name);
    if (std::ranges::any_of(reservedHandles(),
                            [&](const QString& held) { return lookAlikeKey(held) == key; })) {
        return api::UsernameStatus::reserved;
    }
    if (isObjectionable(name)) {
        return api::UsernameStatus::objectionable;
    }
    // A name that reads as one held reads as that trader's in the chat and the ranks.
    if (looksLikeAHeldName(name)) {
        return api::UsernameStatus::taken;
    }
    return api::UsernameStatus::available;
}

// Repeats the whole verdict at the moment of taking, since a name suggested or checked earlier may
// have gone to someone else. A refusal is thrown before the trader is touched.
QString FloorIdentity::claim(Trader& trader, const QString& name) {
    const api::UsernameStatus status = verdict(trader, name);
    if (status != api::UsernameStatus::available) {
        api::UsernameRefusedException refused;
        refused.status = status;
        throw refusal(refused);
    }
    trader.handle = name;
    return name;
}

QString FloorIdentity::suggest(const Trader& trader) const {
    // A trader who holds a name already gets it back: there is nothing left to suggest.
    if (trader.handle) {
        return *trader.handle;
    }
    QString base;
    // Keeps ASCII letters and digits in lower case, turns spaces into "_" and drops the rest:
    // "Ann.Lee 7" becomes "annlee_7". Separators count only after a first letter or digit, because
    // a valid name cannot start with one.
    for (const QChar c : trader.subject) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            base += c.toLower();
        } else if ((c == u'_' || c == u'-') && !base.isEmpty()) {
            base += c;
        } else if (c == u' ' && !base.isEmpty()) {
            base += u'_';
        }
    }
    // Cut before the checks below, so that they judge the stem that will be proposed.
    base = base.left(kSuggestionStemLength);
    // Too short a name is padded to a valid one; a name with a word the floor does not allow
    // stays so with any number after it, and is not proposed.
    if (base.isEmpty() || isObjectionable(base)) {
        base = QStringLiteral("trader");
    } else if (base.size() < kMinNameLength) {
        base += QStringLiteral("_trader");
    }
    // A held name, or one that reads as it, gets a number after it ("ann1" for "ann").
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? base : base + QString::number(n);
        if (verdict(trader, candidate) == api::UsernameStatus::available) {
            return candidate;
        }
    }
}

// Looks at the names given to reserve() and at every trader's handle, in time that grows with
// both. The fixed list of reservedHandles() is not consulted here; verdict() checks that itself.
bool FloorIdentity::looksLikeAHeldName(const QString& name) const {
    const QString key = lookAlikeKey(name);
    if (std::ranges::any_of(reserved_,
                            [&](const QString& held) { return lookAlikeKey(held) == key; })) {
        return true;
    }
    for (const auto& [id, other] : auth_.traders()) {
        if (other.handle && lookAlikeKey(*other.handle) == key) {
            return true;
        }
    }
    return false;
}

api::UsernameStatus FloorIdentity::handleVerdict(const Trader& trader) const {
    if (trader.provider != u"github") {
        return api::UsernameStatus::invalid;
    }
    // For GitHub the subject is the handle, so it faces the same rules as a typed name: "ab" is
    // too short and comes back invalid.
    return verdict(trader, trader.subject);
}

QString FloorIdentity::gitHubHandle(const Trader& trader) const {
    return trader.provider == u"github" ? trader.subject : QString();
}

void FloorIdentity::setEmails(Trader& trader, const api::EmailSettingsWire& settings) {
    // Copied first, because the assignment below overwrites every setting, the address with them.
    const std::optional<QString> address = trader.emails.address;
    trader.emails = settings;
    trader.emails.address = address;
}

void FloorIdentity::setEmailLanguage(Trader& trader, const QString& tag) {
    // Checks the form only, not whether the language exists: "pt-BR" and "zh_Hans_CN" pass, "e"
    // does not.
    static const QRegularExpression languageTag(
        QStringLiteral("^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8}){0,4}$"));
    if (!languageTag.match(tag).hasMatch()) {
        throw plainRefusal(QStringLiteral("LanguageInvalid"),
                           QStringLiteral("Not a language tag: ") + tag.left(40));
    }
    trader.emailLanguage = tag;
}

// Registers without subscription keys or a session; the session id stays null, so dropSession()
// never removes such a device.
void FloorIdentity::registerDevice(const Trader& trader, const QString& token,
                                   const QString& platform, const QString& language,
                                   std::int64_t nowMs) {
    registerDevice(trader, token,
                   Device{.traderId = trader.id,
                          .platform = platform,
                          .language = language,
                          .registeredAtMs = nowMs});
}

void FloorIdentity::registerDevice(const Trader& trader, const QString& token, Device device) {
    if (token.isEmpty() || token.size() > kMaxTokenLength || device.platform.isEmpty() ||
        device.platform.size() > kMaxPlatformLength) {
        throw plainRefusal(QStringLiteral("PushTokenInvalid"),
                           QStringLiteral("A push registration needs a token of at most %1 "
                                          "characters and a platform of at most %2.")
                               .arg(kMaxTokenLength)
                               .arg(kMaxPlatformLength));
    }
    // Whatever trader the caller put in the device is overwritten, so an entry belongs to the
    // trader who registers it.
    device.traderId = trader.id;
    // An overlong language is cut, not refused, unlike the token and the platform.
    device.language = device.language.left(35);
    // Replaces the whole entry of a known token: the device moves to this trader, and old keys or
    // an old session do not linger.
    devices_[token] = std::move(device);
}

// Returns copies in token order, so the caller may drop devices while walking the result.
std::vector<std::pair<QString, FloorIdentity::Device>> FloorIdentity::devicesOf(
    const QUuid& trader) const {
    std::vector<std::pair<QString, Device>> devices;
    for (const auto& [token, device] : devices_) {
        if (device.traderId == trader) {
            devices.emplace_back(token, device);
        }
    }
    return devices;
}

void FloorIdentity::dropDevice(const QString& token) {
    devices_.erase(token);
}

void FloorIdentity::dropSession(const QUuid& sessionId) {
    // Devices registered without a session hold a null id; without this test a null argument would
    // match and remove all of them.
    if (!sessionId.isNull()) {
        std::erase_if(devices_,
                      [&](const auto& entry) { return entry.second.sessionId == sessionId; });
    }
}

void FloorIdentity::unregisterDevice(const Trader& trader, const QString& token) {
    const auto it = devices_.find(token);
    // An unknown token and another trader's token are both passed over silently.
    if (it != devices_.end() && it->second.traderId == trader.id) {
        devices_.erase(it);
    }
}

std::vector<QString> FloorIdentity::tokensOf(const QUuid& trader) const {
    std::vector<QString> tokens;
    for (const auto& [token, device] : devices_) {
        if (device.traderId == trader) {
            tokens.push_back(token);
        }
    }
    return tokens;
}

// Removes devices only. The name stays held for as long as auth_ still lists the trader.
void FloorIdentity::forget(const QUuid& trader) {
    std::erase_if(devices_, [&](const auto& entry) { return entry.second.traderId == trader; });
}

core::Json FloorIdentity::save() const {
    core::Json devices = core::Json::array();
    for (const auto& [token, device] : devices_) {
        devices.push_back({{"token", text(token)},
                           {"trader", text(device.traderId.toString(QUuid::WithoutBraces))},
                           {"platform", text(device.platform)},
                           {"language", text(device.language)},
                           {"registeredAtMs", device.registeredAtMs},
                           {"p256dh", text(device.p256dh)},
                           {"auth", text(device.auth)},
                           {"session", text(device.sessionId.toString(QUuid::WithoutBraces))}});
    }
    return core::Json{{"devices", std::move(devices)}};
}

void FloorIdentity::restore(const core::Json& state) {
    // Filled aside and moved in at the end, so that an exception halfway leaves the present
    // devices as they were.
    std::map<QString, Device> devices;
    for (const core::Json& entry : core::readArray(state, "devices")) {
        const QUuid trader(qtext(entry, "trader"));
        // Text that does not parse as a UUID also gives a null id, so a damaged trader field ends
        // up here too.
        if (trader.isNull()) {
            throw core::JsonFormatError("identity: a device of no trader");
        }
        // Of two entries with the same token the later one wins. The keys and the session fall
        // back to empty when absent, so a state without them still loads.
        devices[qtext(entry, "token")] = Device{
            .traderId = trader,
            .platform = qtext(entry, "platform"),
            .language = qtext(entry, "language"),
            .registeredAtMs = core::readInt(entry, "registeredAtMs"),
            .p256dh = QString::fromStdString(entry.value("p256dh", std::string())),
            .auth = QString::fromStdString(entry.value("auth", std::string())),
            .sessionId = QUuid(QString::fromStdString(entry.value("session", std::string())))};
    }
    devices_ = std::move(devices);
}

}  // namespace pm::floor
