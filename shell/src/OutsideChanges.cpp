#include "OutsideChanges.hpp"

#include <chrono>
#include <memory>

#include <quenlark/change_watch.hpp>

#include "DatabaseQueue.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

void watchOutsideChanges(Shell& shell) {
    using namespace std::chrono_literals;
    // Lives on the database thread's callbacks only; its connection is kept for the watch.
    auto watch = std::make_shared<ChangeWatch>(shell.config());
    Shell* target = &shell;
    shell.database().watch(
        500ms,
        [watch, target]() -> DatabaseQueue::Then {
            if (!watch->changed()) return {};
            return [target] { target->windows().broadcast(kDatabaseChangedEvent, QStringLiteral("null")); };
        },
        [watch] { watch->settle(); });
}

}  // namespace quenlark::shell
