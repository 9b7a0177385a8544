#pragma once
namespace quenlark::shell {

class Shell;

// Once a day, at start, a consistent copy of the database into the backups folder beside it (on
// the database thread, after the page's first calls). A copy that fails is told once, in a
// dialog and on standard error.
void backUpOncePerDay(Shell& shell);
// The same copy, queued now (tests; the start waits a few seconds first).
void submitBackup(Shell& shell);

}  // namespace quenlark::shell
