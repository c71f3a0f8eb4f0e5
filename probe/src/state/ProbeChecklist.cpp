/*
 * Keeps a list of items and their verdicts in memory. Whichever of items() and apply() needs the
 * list first loads it, and both hold the mutex through the load and their own work, so no reader
 * sees a half-applied mark. Verdicts live only in this object and are not written anywhere else
 * here.
 */
#include "state/ProbeChecklist.h"

#include "platform/AppEnvironment.h"

#include <algorithm>

namespace tessik::probe {

using companion::CompanionMessageType;

ProbeChecklist& ProbeChecklist::shared() {
    // Never destroyed, like the other stores: commands may still arrive while the process exits.
    static ProbeChecklist* checklist = new ProbeChecklist([] { return AppEnvironment::shared().registeredChecklist(); });
    return *checklist;
}

ProbeChecklist::ProbeChecklist(Loader load) : load_(std::move(load)) {}

// Callers must hold mutex_. It is not recursive, so the loader must not call back into the
// checklist. An empty list still counts as loaded.
void ProbeChecklist::loadOnce() const {
    if (!items_) items_ = load_ ? load_() : std::vector<companion::TransferableQAResult>{};
}

std::vector<companion::TransferableQAResult> ProbeChecklist::items() const {
    std::lock_guard lock(mutex_);
    loadOnce();
    return *items_;
}

bool ProbeChecklist::apply(CompanionMessageType kind, const companion::MarkQACommand& command) {
    if (kind != CompanionMessageType::commandMarkQAPassed && kind != CompanionMessageType::commandMarkQAFailed &&
        kind != CompanionMessageType::commandResetQAItem)
        return false;
    std::lock_guard lock(mutex_);
    loadOnce();
    auto item = std::find_if(items_->begin(), items_->end(), [&](const auto& i) { return i.id == command.itemId; });
    if (item == items_->end()) return false;
    switch (kind) {
    case CompanionMessageType::commandMarkQAPassed:
        item->status = "PASSED";
        item->failNotes.clear();
        break;
    case CompanionMessageType::commandMarkQAFailed:
        item->status = "FAILED";
        item->failNotes = command.notes.value_or("");
        break;
    default:
        // Only a reset gets here, since the guard above lets just three kinds through. Returning
        // at once keeps request ids sent with a reset from being attached.
        item->status = kPending;
        item->failNotes.clear();
        item->attachedRequestIds.clear();
        return true;
    }
    // Absent ids leave the attached ones in place; a present but empty list clears them.
    if (command.requestIds) item->attachedRequestIds = *command.requestIds;
    return true;
}

}  // namespace tessik::probe
