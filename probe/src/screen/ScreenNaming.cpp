/*
 * Turns a controller's class name into a label people can read, and tells which classes and bundle
 * paths to leave out. An ordinary name loses one suffix and is split where a capital follows a
 * small letter. A hosting controller's label comes from its title, then from the type inside its
 * angle brackets, then from a fixed text. The functions share only constant tables, so they may be
 * called in any order.
 */
#include "screen/ScreenNaming.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace tessik::probe {

namespace {

// Compared with the whole class name, so an app's own subclass of one of these is not ignored on
// that account.
constexpr std::array<std::string_view, 10> kIgnoredControllers = {
    "UINavigationController",     "UITabBarController",
    "UISplitViewController",      "UIPageViewController",
    "UIAlertController",          "UIInputWindowController",
    "UICompatibilityInputViewController", "UISystemInputAssistantViewController",
    "UIEditingOverlayViewController", "_UIContextMenuActionsOnlyViewController",
};

// The modules whose classes are the probe's own (and the in-app companion's), not the app's.
constexpr std::array<std::string_view, 2> kProbeModules = {"TessikProbe", "Tessik"};

// The first match wins, so longer endings stand before the shorter ones they contain:
// "LoginViewController" gives "Login", where trying "Controller" first would leave "LoginView".
constexpr std::array<std::string_view, 4> kSuffixes = {"ViewController", "Controller", "Screen", "VC"};

constexpr char kUntitledHostedView[] = "SwiftUI View";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text between the first "<" (or the last, for demangled text) and the last ">",
// without a module qualifier. Nothing when the pair is missing or out of order.
std::optional<std::string> genericArgument(std::string_view text, std::size_t open) {
    auto close = text.rfind('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return std::nullopt;
    auto inner = text.substr(open + 1, close - open - 1);
    if (auto dot = inner.rfind('.'); dot != std::string_view::npos) inner = inner.substr(dot + 1);
    return std::string(inner);
}

std::optional<std::string> demangleAndExtract(std::string_view className) {
    using Demangler = char* (*)(const char*, std::size_t, char*, std::size_t*, std::uint32_t);
    void* program = dlopen(nullptr, RTLD_NOW);
    if (!program) return std::nullopt;
    // Looked up at run time, so nothing here has to link to the Swift runtime; a process without
    // the symbol just gets no name.
    auto demangle = reinterpret_cast<Demangler>(dlsym(program, "swift_demangle"));
    if (!demangle) return std::nullopt;
    std::string mangled(className);
    // With no output buffer passed, the demangler allocates the result, which must go back through
    // free.
    std::unique_ptr<char, decltype(&std::free)> demangled(demangle(mangled.c_str(), mangled.size(), nullptr, nullptr, 0),
                                                          &std::free);
    if (!demangled) return std::nullopt;
    std::string_view text(demangled.get());
    return genericArgument(text, text.rfind('<'));
}

// The dot must follow the module at once: "TessikProbe.Panel" matches, "TessikProbeDemo.Panel"
// does not. The size test keeps the index inside the name.
bool isQualifiedByProbeModule(std::string_view name) {
    for (auto module : kProbeModules)
        if (name.size() > module.size() && name.starts_with(module) && name[module.size()] == '.') return true;
    return false;
}

// NOTE: by module, not by words in the name: an app's own "ProbeResultsViewController"
// names a screen like any other.
bool isProbeClass(std::string_view className) {
    if (isQualifiedByProbeModule(className)) return true;
    auto open = className.find('<');
    return open != std::string_view::npos && isQualifiedByProbeModule(className.substr(open + 1));
}

// Both mappings are needed: a digit or an uncased letter maps to itself each way and so counts as
// neither.
bool isUpperCase(UChar32 c) { return u_tolower(c) != c && u_toupper(c) == c; }
bool isLowerCase(UChar32 c) { return u_toupper(c) != c && u_tolower(c) == c; }

// A name that is nothing but a suffix is never emptied: "Controller" stays, while "ViewController"
// still loses "Controller" and becomes "View".
std::string_view withoutSuffix(std::string_view name) {
    for (auto suffix : kSuffixes)
        if (name.size() > suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
    return name;
}

// A blank before every upper-case character that follows a lower-case one, by whole
// characters (a character is judged by its first code point).
std::string splitWords(std::string_view name) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the result the same whatever language the device uses.
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(name);
    characters->setText(text);
    icu::UnicodeString result;
    bool previousIsLower = false;
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        UChar32 first = text.char32At(start);
        // "OrderHistory" becomes "Order History", but "PDFReader" stays whole because a capital
        // precedes the "R", and "Level2Map" because a digit precedes the "M".
        if (start > 0 && previousIsLower && isUpperCase(first)) result.append(u' ');
        result.append(text, start, end - start);
        previousIsLower = isLowerCase(first);
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace

bool isIgnoredController(std::string_view className) {
    for (auto ignored : kIgnoredControllers)
        if (className == ignored) return true;
    return className.starts_with("_UI") || className.starts_with("_") || isProbeClass(className);
}

// Looked for anywhere in the path, so a system root below another directory counts too.
bool isSystemBundlePath(std::string_view bundlePath) {
    return contains(bundlePath, "/System/") || contains(bundlePath, "/usr/lib/");
}

std::optional<std::string> extractHostedViewName(std::string_view className) {
    if (contains(className, "<") && contains(className, ">")) return genericArgument(className, className.find('<'));
    if (className.starts_with("_Tt")) return demangleAndExtract(className);
    return std::nullopt;
}

std::string humanReadableScreenName(std::string_view className, const std::optional<std::string>& title) {
    // The title counts only for hosting controllers, and an empty one is treated as missing.
    if (contains(className, "UIHostingController")) {
        if (title && !title->empty()) return *title;
        return extractHostedViewName(className).value_or(kUntitledHostedView);
    }
    return splitWords(withoutSuffix(className));
}

}  // namespace tessik::probe
