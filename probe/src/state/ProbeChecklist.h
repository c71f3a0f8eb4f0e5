#pragma once

// The app's QA checklist as the probe keeps it: the items the app registered, with the
// verdicts given since the app started. Marking an item changes it here; every full sync
// and every "event.qaUpdate" carries this list. One lock; getters hand out copies.

#include "companion/CompanionMessageType.h"
#include "companion/models/Commands.h"
#include "companion/models/QARecords.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tessik::probe {

class ProbeChecklist {
public:
    static constexpr char kPending[] = "PENDING";

    using Loader = std::function<std::vector<companion::TransferableQAResult>()>;

    // The process's checklist: what the app registered in its bundle.
    static ProbeChecklist& shared();

    // `load` gives the registered items; it is called once, on first use.
    explicit ProbeChecklist(Loader load);
    ProbeChecklist(const ProbeChecklist&) = delete;
    ProbeChecklist& operator=(const ProbeChecklist&) = delete;

    std::vector<companion::TransferableQAResult> items() const;

    // Applies "command.markQAPassed", "command.markQAFailed" or "command.resetQAItem":
    // PASSED, FAILED with the notes as its reason, or PENDING with no reason and no requests.
    // The command's request ids are attached to a verdict. False (nothing changed) when no
    // item has the id or `kind` is none of the three.
    bool apply(companion::CompanionMessageType kind, const companion::MarkQACommand& command);

private:
    void loadOnce() const;

    Loader load_;
    mutable std::mutex mutex_;
    mutable std::optional<std::vector<companion::TransferableQAResult>> items_;
};

}  // namespace tessik::probe
