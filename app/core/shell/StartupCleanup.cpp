#include "core/shell/StartupCleanup.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ScratchFolder.h"
#include "core/shell/InstanceChannel.h"

namespace varnel {

void removeWhatKilledProcessesLeft() {
    if (!instanceAnswers(defaultInstanceSocket())) {
        for (const auto& folder : AppPaths::ownFolders()) removeLeftTemporaries(folder);
    }
    // Never a live run's: each folder names the process that made it.
    removeLeftScratchFolders(AppPaths::tmpDir());
}

}  // namespace varnel
