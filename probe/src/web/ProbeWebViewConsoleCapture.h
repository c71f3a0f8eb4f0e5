#pragma once

// The JavaScript console of the app's web views, seen by the probe: every web view created
// after install() carries a console script and the `tessikConsole` message handler, which
// keep the last 200 log, error, warn and debug calls in one process-wide buffer.

#include "web/ConsoleEntry.h"

#include "simkit/MethodTable.h"
#include "simkit/web/UserContentController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::probe {

class ProbeWebViewConsoleCapture {
public:
    using ConsoleEntry = probe::ConsoleEntry;

    static constexpr std::size_t kCapacity = 200;
    static constexpr char kHandlerName[] = "tessikConsole";
    static constexpr char kProbeInitializer[] = "probe_initWithFrame:configuration:";

    // The script added at document start to every frame; it wraps the console once per frame.
    static std::string_view consoleScript();

    // Exchanges the web view's initialiser on the shared method table, once per process.
    static void install();
    // The exchange itself on `methods`; false (with its diagnostic line) when either
    // initialiser is missing.
    static bool exchangeInitializers(simkit::MethodTable& methods);
    // Adds the probe's initialiser to `methods`, as loading the probe does for the shared table.
    static void addProbeInitializer(simkit::MethodTable& methods);

    // Gives `configuration` the script and the handler, once per content controller: a
    // configuration shared by several web views is served only the first time.
    static void prepare(simkit::web::WebViewConfiguration& configuration);

    // Appends under the lock; the oldest entry goes once the buffer is full.
    static void addEntry(ConsoleEntry entry);
    // A copy of the buffer, oldest first.
    static std::vector<ConsoleEntry> entries();
    // Tests start from an empty buffer; the probe itself never empties it.
    static void removeAllEntries();
};

// The one `tessikConsole` handler: turns each posted message into a console entry.
class ProbeConsoleHandler : public simkit::web::ScriptMessageHandler {
public:
    static const std::shared_ptr<ProbeConsoleHandler>& shared();

    void didReceive(simkit::web::UserContentController& controller, const simkit::web::ScriptMessage& message) override;
};

}  // namespace tessik::probe
