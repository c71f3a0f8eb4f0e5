#pragma once

// Nothing from outside is downloaded or run before the user says yes: the caller asks (the
// user interface shows a dialog; tests answer at once).

#include <functional>
#include <string>

namespace varnel::Devices {

struct ConsentRequest {
    std::string title;   // what is about to happen
    std::string detail;  // where it comes from, or the script to be run
};

using Consent = std::function<bool(const ConsentRequest&)>;

}  // namespace varnel::Devices
