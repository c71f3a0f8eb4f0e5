#pragma once

#include "simkit/system/UserDefaults.h"

namespace sampleapp {

// Keys of the app's user defaults, one value of every kind.
namespace defaults {
inline constexpr char kUsername[] = "username";                  // string
inline constexpr char kLaunchCount[] = "launchCount";            // integer
inline constexpr char kCartTotal[] = "cartTotal";                // double
inline constexpr char kNotificationsEnabled[] = "notificationsEnabled";  // boolean
inline constexpr char kLastLaunch[] = "lastLaunch";              // date
inline constexpr char kAvatarThumbnail[] = "avatarThumbnail";    // data
inline constexpr char kRecentSearches[] = "recentSearches";      // array
inline constexpr char kPreferences[] = "preferences";            // dictionary
}  // namespace defaults

// At launch: counts the launch, stamps its date and fills in every other key the app has
// not stored yet.
void recordLaunch(simkit::UserDefaults& store);

}  // namespace sampleapp
