#pragma once
#include <QKeySequence>
#include <QString>
#include <vector>

namespace quenlark::shell {

class AppWindow;
class MenuHandler;

// One entry of the application menu. Items with an id reach the menu handler; the others
// ("native") are carried out by the window itself.
struct MenuEntry {
    enum class Kind { Item, Native, Separator };
    Kind kind = Kind::Item;
    QString title;
    QString id;            // handler id of an item, or the native action's name
    QKeySequence shortcut; // empty: none
};

struct SubmenuSpec {
    QString title;
    std::vector<MenuEntry> entries;
};

// The menu tree, shared by every window.
const std::vector<SubmenuSpec>& appMenuTree();

// Every key the application answers to, one "key: what it does" line each: the menu's
// accelerators read from the tree, then the keys the pages handle.
QString keyboardShortcutsText();

// Builds the tree into the window's menu bar. Custom items call `handler` with their id and
// this window; native items act on this window and its web view.
void installAppMenu(AppWindow& window, MenuHandler& handler);

// The window's Undo and Redo follow its page: a title names what the next press takes back or
// does again, an empty one greys the item. The menu's press reaches that page as "edit:undo" or
// "edit:redo" (after the web view's own undo, for text being typed).
void setEditMenuTitles(AppWindow& window, const QString& undoTitle, const QString& redoTitle);

}  // namespace quenlark::shell
