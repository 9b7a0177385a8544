#pragma once
namespace quenlark::shell {

class AppWindow;
class Shell;

// File ▸ Export data... and Import data...: the file is chosen in the platform's dialog, the
// work is the core's export and import (the same as quenlark-cli's) on the database thread, and
// the outcome is told in a message. After an import every window reads again.
void exportData(Shell& shell, AppWindow* window);
void importData(Shell& shell, AppWindow* window);

}  // namespace quenlark::shell
