#pragma once

// What processes killed midway left behind, removed as a program on the core starts (Varnel,
// varnel-headless): the temporary files of saves cut short, in the application's own folders,
// while no Varnel answers on its socket (none of its saves can be under way then), and the
// scratch folders of runs whose process is gone.

namespace varnel {

void removeWhatKilledProcessesLeft();

}  // namespace varnel
