// The account as the state file's "accounts" section.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model_server/model_accounts.h"

namespace pm::models {

namespace {

QString textOf(const core::Json& json, const char* name) {
    return QString::fromStdString(core::asString(json.at(name), name));
}

// Takes 0 and above. The finite check comes along because a NaN would pass the comparison with 0
// and then spoil every sum it enters.
double amountOf(const core::Json& json, std::string_view what) {
    const double value = core::asDouble(json, what);
    if (!std::isfinite(value) || value < 0.0) {
        throw std::runtime_error(std::string(what) + " is not an amount");
    }
    return value;
}

// Builds one key from its saved form and throws at the first part that does not fit, so a
// half-read record never reaches the caller. recentCompletions stays empty, which gives the key a
// fresh rate window.
KeyRecord keyOf(const core::Json& json) {
    if (!json.is_object()) {
        throw std::runtime_error("a key is not an object");
    }
    KeyRecord record{.key = textOf(json, "key"),
                     .label = textOf(json, "label"),
                     .createdMs = core::asInt(json.at("createdMs"), "createdMs")};
    if (record.key.isEmpty()) {
        throw std::runtime_error("a key is empty");
    }
    const core::Json& charges = json.at("charges");
    if (!charges.is_array()) {
        throw std::runtime_error("charges is not a list");
    }
    for (const core::Json& charge : charges) {
        if (!charge.is_array() || charge.size() != 2) {
            throw std::runtime_error("a charge is not [atMs, cost]");
        }
        // The time comes first and the cost second, the order in which save writes the pair.
        record.charges.push_back(
            {.atMs = core::asInt(charge[0], "charge time"), .cost = amountOf(charge[1], "cost")});
    }
    return record;
}

}  // namespace

// The field names and the [atMs, cost] pairs must stay in step with keyOf and restore, which read
// them back.
core::Json ModelAccounts::save() const {
    core::Json keys = core::Json::array();
    for (const KeyRecord& record : keys_) {
        core::Json charges = core::Json::array();
        for (const KeyRecord::Charge& charge : record.charges) {
            charges.push_back({charge.atMs, charge.cost});
        }
        keys.push_back({{"key", record.key.toStdString()},
                        {"label", record.label.toStdString()},
                        {"createdMs", record.createdMs},
                        {"charges", std::move(charges)}});
    }
    return {{"credits", credits_}, {"keys", std::move(keys)}};
}

// Reads everything into locals and assigns the members last, so a throw on the way leaves the
// account as it was. Pending codes are not touched, and the change listener is not called.
void ModelAccounts::restore(const core::Json& json) {
    if (!json.is_object()) {
        throw std::runtime_error("the accounts are not an object");
    }
    // Credit may have gone below 0 through /control/credits; it must be a finite number.
    const double credits = core::asDouble(json.at("credits"), "credits");
    if (!std::isfinite(credits)) {
        throw std::runtime_error("credits is not finite");
    }
    const core::Json& list = json.at("keys");
    if (!list.is_array()) {
        throw std::runtime_error("keys is not a list");
    }
    std::vector<KeyRecord> keys;
    for (const core::Json& entry : list) {
        KeyRecord record = keyOf(entry);
        const auto same = [&](const KeyRecord& other) { return other.key == record.key; };
        // A second record of the same key would be out of reach, since find stops at the first,
        // yet its charges would still count in totalUsage.
        if (std::any_of(keys.begin(), keys.end(), same)) {
            throw std::runtime_error("a key is listed twice");
        }
        keys.push_back(std::move(record));
    }
    credits_ = credits;
    keys_ = std::move(keys);
    // Has to follow the assignment above, which drops the keys added by the constructor.
    addGivenKeys();
}

}  // namespace pm::models
