/*
 * Answers the probe's questions about its host app from simkit's bundle, device, defaults and
 * class registry. Defaults pass through convert() into the probe's own value type, while the
 * checklist and flows are decoded from bundle entries by registered().
 */
#include "platform/AppEnvironment.h"

#include "state/ProbeState.h"

#include "simkit/ClassRegistry.h"
#include "simkit/system/Bundle.h"
#include "simkit/system/Device.h"
#include "simkit/system/UserDefaults.h"

namespace tessik::probe {
namespace {

// Copies a value into the probe's type, recursing through arrays and dictionaries. Each get is
// dereferenced unchecked, so its type must match the kind of its case.
DefaultsValue convert(const simkit::DefaultsValue& value) {
    using Kind = simkit::DefaultsValue::Kind;
    switch (value.kind()) {
    case Kind::String: return {*value.get<std::string>()};
    case Kind::Integer: return {*value.get<std::int64_t>()};
    case Kind::Double: return {*value.get<double>()};
    case Kind::Boolean: return {*value.get<bool>()};
    case Kind::Date: return {*value.get<Date>()};
    case Kind::Data: return {*value.get<Bytes>()};
    case Kind::Array: {
        DefaultsList list;
        for (const auto& element : *value.get<simkit::DefaultsValue::Array>()) list.push_back(convert(element));
        return {std::move(list)};
    }
    case Kind::Dictionary: {
        DefaultsMap map;
        for (const auto& [key, element] : *value.get<simkit::DefaultsValue::Dictionary>()) map.push_back({key, convert(element)});
        return {std::move(map)};
    }
    }
    // A kind without a case above becomes an opaque placeholder, so its key still appears in the
    // defaults.
    return {OpaqueValue{"?"}};
}

// The bundle's entry `key` as a list of records: the app's registrations with Tessik. An
// entry that does not decode registers nothing; past the store's capacity the rest is left.
template <typename Record>
std::vector<Record> registered(std::string_view key) {
    const auto& info = simkit::Bundle::main().infoDictionary();
    auto entry = info.find(key);
    // An absent entry and one that is not an array both give an empty list.
    if (entry == info.end() || !entry->is_array()) return {};
    try {
        // The list is decoded as a whole, so one bad record empties the result, even if it lies
        // past the capacity.
        auto records = json::decode<std::vector<Record>>(*entry);
        // Keeps the records at the front, in their declared order.
        if (records.size() > ProbeState::kCapacity) records.resize(ProbeState::kCapacity);
        return records;
    } catch (const json::DecodeError&) {
        return {};
    }
}

class SimkitEnvironment final : public AppEnvironment {
public:
    std::optional<std::string> bundleIdentifier() const override { return simkit::Bundle::main().identifier(); }

    std::optional<std::string> infoText(const std::string& key) const override { return simkit::Bundle::main().infoString(key); }

    std::string deviceName() const override { return simkit::Device::name(); }

    DefaultsMap userDefaults() const override {
        DefaultsMap defaults;
        for (const auto& [key, value] : simkit::UserDefaults::standard().dictionaryRepresentation())
            defaults.push_back({key, convert(value)});
        return defaults;
    }

    bool hasClass(const std::string& className) const override { return simkit::ClassRegistry::shared().contains(className); }

    // Declared in the bundle's information file, as an app linking Tessik would register them.
    std::vector<companion::TransferableQAResult> registeredChecklist() const override {
        return registered<companion::TransferableQAResult>("TessikQAChecklist");
    }
    std::vector<companion::TessikFlow> recordedFlows() const override {
        return registered<companion::TessikFlow>("TessikRecordedFlows");
    }
};

}  // namespace

AppEnvironment& AppEnvironment::shared() {
    // Created on first use and not deleted, so references to it stay valid until the process ends.
    static SimkitEnvironment* environment = new SimkitEnvironment();
    return *environment;
}

}  // namespace tessik::probe
