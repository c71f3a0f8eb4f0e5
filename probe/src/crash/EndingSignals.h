#pragma once

// When the app ends, its discovery record goes with it. A terminated app's record otherwise
// stays in the registry until a browser finds its process gone, and a client that takes it
// for the relaunched app's connects to nothing.
//
// The signals that end a process unless it handles them (terminate, interrupt, hang-up,
// quit) remove the record and then end the app by the same signal; a signal the app handles
// or ignores itself is left to it. The crash handler removes the record before it hands a
// crash signal on, and a normal exit removes it too.

#include <filesystem>

namespace tessik::probe::EndingSignals {

// Installs the handlers and the exit hook once per process; later calls change nothing.
void install();
// The file that holds the app's record; empty: none (the listener is down).
void setRecordFile(const std::filesystem::path& file);
// Removes the record's file now. Safe inside a signal handler.
void removeRecordFile() noexcept;

}  // namespace tessik::probe::EndingSignals
