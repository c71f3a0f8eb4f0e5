#pragma once

#include "common/JsonCoding.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct duk_hthread;

namespace simkit::web {

// One page's script engine (Duktape): a global `window` with `location.href`, a `console`
// whose log, info, warn, error and debug report to the page, and
// `window.webkit.messageHandlers.<name>.postMessage(body)` for each handler name, which
// hands the body over as JSON (a body JSON cannot hold throws in the page).
class ScriptContext {
public:
    struct Callbacks {
        std::function<void(const std::string& level, const std::string& text)> console;
        std::function<void(const std::string& name, tessik::json::Json body)> postMessage;
    };

    ScriptContext(const std::string& href, const std::vector<std::string>& handlerNames, Callbacks callbacks);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // Runs one script to its end; an uncaught error comes back as its text.
    std::optional<std::string> run(const std::string& source);

private:
    static int console(duk_hthread* context);
    static int postMessage(duk_hthread* context);
    static ScriptContext& from(duk_hthread* context);

    duk_hthread* context_;
    Callbacks callbacks_;
};

}  // namespace simkit::web
