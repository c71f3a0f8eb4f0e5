#pragma once

// Where the system has no parent-death signal, a child we tie to our life learns that we
// ended from a pipe: we hold its only write end for as long as we run (nothing we start
// inherits it), the child gets the read end and kParentPipeVariable naming it and us
// ("<descriptor>:<our process id>"), and reading it finds the end once we are gone, however
// we ended (SIGKILL included). A program of ours ends itself then; any other program
// ignores both, and one of ours started further down (by an agent) finds another parent
// and ignores them too.

namespace tessik {

inline constexpr char kParentPipeVariable[] = "TESSIK_PARENT_PIPE";

// In a program of ours, at start, before any thread: when kParentPipeVariable names a pipe
// and our parent, watches it on a thread of its own and sends us SIGTERM (what a parent-death signal would
// send) once it ends. The variable is cleared and the pipe kept from our own children.
// True when a pipe is watched.
bool endWhenParentEnds();

}  // namespace tessik
