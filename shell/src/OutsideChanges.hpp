#pragma once
#include <functional>

#include <QString>

namespace quenlark::shell {

class Shell;

// The event every window reads its data again on (pages/src/shared/bridge/contract.ts); payload null.
inline const QString kDatabaseChangedEvent = QStringLiteral("database:changed");

// Who else wants to know of commits, besides the windows.
struct ChangeHooks {
    // On the database thread, after each piece of the queue's own work, with whether it
    // committed anything (or an outside commit landed meanwhile).
    std::function<void(bool committed)> afterPiece;
    // On the main thread, after the windows were told of a commit made outside.
    std::function<void()> outsideChange;
};

// Has the database thread notice commits made outside this process (quenlark-cli, a second
// instance) within about half a second, and tells every window with "database:changed" so that
// it reads again what it shows. The process's own commands are not news to the windows; they
// are to `hooks.afterPiece` (sync exports them).
void watchOutsideChanges(Shell& shell, ChangeHooks hooks = {});

}  // namespace quenlark::shell
