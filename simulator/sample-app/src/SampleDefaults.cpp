/*
 * Seeds the user defaults at launch by probing keys before writing them, so values from earlier
 * runs survive.
 */
#include "SampleDefaults.h"

namespace sampleapp {

using simkit::DefaultsValue;

void recordLaunch(simkit::UserDefaults& store)
{
    // Read, then written back: a stored 4 becomes 5.
    store.set(defaults::kLaunchCount, store.integer(defaults::kLaunchCount) + 1);
    store.set(defaults::kLastLaunch, tessik::Date::now());

    // Writes only when the key holds nothing, so a later launch does not undo a changed value.
    auto setOnce = [&](const char* key, DefaultsValue value) {
        if (!store.object(key))
            store.set(key, std::move(value));
    };
    setOnce(defaults::kUsername, "guest");
    setOnce(defaults::kCartTotal, 0.0);
    setOnce(defaults::kNotificationsEnabled, true);
    setOnce(defaults::kAvatarThumbnail, tessik::Bytes {0x89, 'P', 'N', 'G'});
    setOnce(defaults::kRecentSearches, DefaultsValue::Array {"sneakers", "rain jacket"});
    setOnce(defaults::kPreferences, DefaultsValue::Dictionary {{"currency", "EUR"}, {"pageSize", 20}, {"darkMode", false}});
}

}  // namespace sampleapp
