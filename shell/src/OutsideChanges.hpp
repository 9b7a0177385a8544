#pragma once
#include <QString>

namespace quenlark::shell {

class Shell;

// The event every window reads its data again on (pages/src/shared/bridge/contract.ts); payload null.
inline const QString kDatabaseChangedEvent = QStringLiteral("database:changed");

// Has the database thread notice commits made outside this process (quenlark-cli, a second
// instance) within about half a second, and tells every window with "database:changed" so that
// it reads again what it shows. The process's own commands are not news.
void watchOutsideChanges(Shell& shell);

}  // namespace quenlark::shell
