#include "OutsideChanges.hpp"

#include <chrono>
#include <memory>

#include <quenlark/change_watch.hpp>

#include "DatabaseQueue.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

void watchOutsideChanges(Shell& shell, ChangeHooks hooks) {
    using namespace std::chrono_literals;
    // Set up as a piece of work: after the schema is in place (the queue's first piece) and
    // before the windows' first reads, so whatever is committed outside from then on is told.
    Shell* target = &shell;
    shell.database().submit(&shell, [target, hooks = std::move(hooks)]() -> DatabaseQueue::Then {
        // Lives on the database thread's callbacks only; its connection is kept for the watch.
        auto watch = std::make_shared<ChangeWatch>(target->config());
        target->database().watch(
            500ms,
            [watch, target, outside = hooks.outsideChange]() -> DatabaseQueue::Then {
                if (!watch->changed()) return {};
                return [target, outside] {
                    target->windows().broadcast(kDatabaseChangedEvent, QStringLiteral("null"));
                    if (outside) outside();
                };
            },
            [watch, after = hooks.afterPiece] {
                // Read as a change, and so taken as seen, as settle() takes it.
                const bool committed = watch->changed();
                if (after) after(committed);
            });
        return {};
    });
}

}  // namespace quenlark::shell
