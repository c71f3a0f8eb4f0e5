#pragma once

// The names under which the toolkit registers its exchangeable methods in the MethodTable.
// A library that hooks the app looks them up by these names.
namespace simkit::hooks {

// void(ViewController&, bool animated): the base body of a controller's did-appear callback.
inline constexpr char kViewControllerClass[] = "ViewController";
inline constexpr char kViewDidAppear[] = "viewDidAppear:";

// std::shared_ptr<net::SessionConfiguration>(): the two configuration factories.
inline constexpr char kSessionConfigurationClass[] = "SessionConfiguration";
inline constexpr char kDefaultSessionConfiguration[] = "defaultSessionConfiguration";
inline constexpr char kEphemeralSessionConfiguration[] = "ephemeralSessionConfiguration";

// Web-view creation (frame, configuration) -> web view; registered by the web module.
inline constexpr char kWebViewClass[] = "WebView";
inline constexpr char kWebViewInit[] = "initWithFrame:configuration:";

}  // namespace simkit::hooks
