#pragma once

// Pure text work that turns a view controller's class into a readable screen name.

#include <optional>
#include <string>
#include <string_view>

namespace tessik::probe {

// True for controllers that never name a screen: containers, system and input
// controllers, private classes, and the probe's own (classes of its module, "TessikProbe.",
// or of the in-app companion's, "Tessik.", also as a hosted view).
bool isIgnoredController(std::string_view className);

// True when a bundle path belongs to a system framework.
bool isSystemBundlePath(std::string_view bundlePath);

// The screen name of a controller: a hosted view's title or type, else the class name
// without its controller suffix, split into words.
std::string humanReadableScreenName(std::string_view className, const std::optional<std::string>& title);

// The hosted view's type in a hosting controller's class name, when the name shows one.
std::optional<std::string> extractHostedViewName(std::string_view className);

}  // namespace tessik::probe
