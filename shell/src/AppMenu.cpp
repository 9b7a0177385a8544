/*
 * Keeps one menu tree for the whole application and builds from it both the menu bar of a window
 * and the text listing the keys. An entry's id ties the parts together: it becomes the object name
 * of the action, and when the action is triggered it is either passed to the menu handler or
 * matched by name against the window's own operations. The Undo and Redo titles are changed later
 * by looking up those object names, so the menu must be installed in a window before its titles
 * can be set.
 */
#include "AppMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <string_view>
#include <utility>

#include "AppWindow.hpp"
#include "Bridge.hpp"
#include "Dialogs.hpp"
#include "MenuHandler.hpp"

namespace quenlark::shell {

namespace {

using Kind = MenuEntry::Kind;

// The braces fill MenuEntry in its field order: kind, title, id, shortcut. Titles are read as
// UTF-8 and may hold an ampersand mnemonic; ids are plain Latin-1 keys that are compared exactly.
MenuEntry item(const char* title, const char* id, const QKeySequence& shortcut = {}) {
    return {Kind::Item, QString::fromUtf8(title), QString::fromLatin1(id), shortcut};
}
MenuEntry native(const char* title, const char* name, const QKeySequence& shortcut = {}) {
    return {Kind::Native, QString::fromUtf8(title), QString::fromLatin1(name), shortcut};
}
MenuEntry separator() { return {Kind::Separator, {}, {}, {}}; }

void minimizeWindows(const QWidget* except) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The cast keeps dialogs and other top-level widgets out of this. A null `except` equals
        // no widget, which is how "hide" minimizes every visible application window while
        // "hideOthers" spares the one passed in.
        if (qobject_cast<AppWindow*>(widget) && widget != except && widget->isVisible()) {
            widget->showMinimized();
        }
    }
}

void pageAction(AppWindow& window, QWebEnginePage::WebAction action) {
    if (auto* page = window.view()->page()) page->triggerAction(action);
}

// What the native items do on this window.
void runNative(const QString& name, AppWindow& window) {
    if (name == QLatin1String("about")) {
        DialogRequest about;
        about.title = QStringLiteral("About Quenlark");
        about.text = QStringLiteral("Quenlark %1\nA scrum development app")
                         .arg(QApplication::applicationVersion());
        openDialog(&window, about, &window, {});
    } else if (name == QLatin1String("hide")) {
        minimizeWindows(nullptr);
    } else if (name == QLatin1String("hideOthers")) {
        minimizeWindows(&window);
    } else if (name == QLatin1String("closeWindow")) {
        window.close();
    } else if (name == QLatin1String("quit")) {
        QApplication::quit();
    } else if (name == QLatin1String("undo")) {
        pageAction(window, QWebEnginePage::Undo);
        // This emits on the bridge of this window alone, unlike Bridge::emitEvent, which
        // broadcasts, so a press in one window does not ask the other pages to undo something. The
        // payload is JSON text, hence the string "null".
        emit window.bridge()->event(QStringLiteral("edit:undo"), QStringLiteral("null"));
    } else if (name == QLatin1String("redo")) {
        pageAction(window, QWebEnginePage::Redo);
        emit window.bridge()->event(QStringLiteral("edit:redo"), QStringLiteral("null"));
    } else if (name == QLatin1String("cut")) {
        pageAction(window, QWebEnginePage::Cut);
    } else if (name == QLatin1String("copy")) {
        pageAction(window, QWebEnginePage::Copy);
    } else if (name == QLatin1String("paste")) {
        pageAction(window, QWebEnginePage::Paste);
    } else if (name == QLatin1String("selectAll")) {
        pageAction(window, QWebEnginePage::SelectAll);
    }
}

// On macOS Qt moves actions with these roles into the application menu. The explicit NoRole for
// the rest matters as well: a new QAction has a role that lets Qt guess from the title, and an
// entry could then be moved because of its wording.
QAction::MenuRole roleOf(const MenuEntry& entry) {
    if (entry.kind == Kind::Item && entry.id == QLatin1String("OpenPreferences")) {
        return QAction::PreferencesRole;
    }
    if (entry.kind == Kind::Native && entry.id == QLatin1String("about")) return QAction::AboutRole;
    if (entry.kind == Kind::Native && entry.id == QLatin1String("quit")) return QAction::QuitRole;
    return QAction::NoRole;
}

}  // namespace

// Titles carry keyboard mnemonics ("&File": Alt+F); macOS does not show them.
const std::vector<SubmenuSpec>& appMenuTree() {
    // Built on the first call and kept for the life of the process. The standard keys take the
    // platform's bindings at that moment, so the application object must exist by then; where the
    // platform has no binding, the shortcut is empty and the entry shows no key. Native ids must
    // match the names tested in runNative, where an unknown name does nothing. The ids "undo",
    // "redo", "about", "quit" and "OpenPreferences" are also tested elsewhere in this file.
    static const std::vector<SubmenuSpec> tree = {
        {QStringLiteral("&Quenlark"),
         {item("&Preferences...", "OpenPreferences", QKeySequence(Qt::CTRL | Qt::Key_Comma)),
          native("About Quenlark", "about")}},
        {QStringLiteral("&File"),
         {item("New &task", "NewTask", QKeySequence(Qt::CTRL | Qt::Key_N)),
          item("New sprint from &clipboard", "ImportNewSprintFromClipboard"),
          item("New &sprint", "NewSprint"), separator(),
          item("&Export data...", "ExportData"), item("&Import data...", "ImportData"), separator(),
#ifdef Q_OS_MACOS
          native("Hide Quenlark", "hide", QKeySequence(Qt::CTRL | Qt::Key_H)),
          native("Hide Others", "hideOthers", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H)),
#else
          native("Hide", "hide"), native("Hide Others", "hideOthers"),
#endif
          native("Close Window", "closeWindow", QKeySequence::Close), separator(),
          native("Quit", "quit", QKeySequence::Quit)}},
        {QStringLiteral("&Edit"),
         {native("Undo", "undo", QKeySequence::Undo), native("Redo", "redo", QKeySequence::Redo),
          separator(), native("Cut", "cut", QKeySequence::Cut),
          native("Copy", "copy", QKeySequence::Copy), native("Paste", "paste", QKeySequence::Paste),
          separator(), item("&Find", "FindTask", QKeySequence(Qt::CTRL | Qt::Key_F)),
          native("Select All", "selectAll", QKeySequence::SelectAll)}},
        {QStringLiteral("&View"),
         {item("Generate &Report", "GenerateReport", QKeySequence(Qt::CTRL | Qt::Key_G))}},
        {QStringLiteral("&Help"), {item("&Keyboard shortcuts", "ShowKeyboardShortcuts")}},
    };
    return tree;
}

QString keyboardShortcutsText() {
    QStringList lines;
    for (const auto& submenu : appMenuTree()) {
        for (const auto& entry : submenu.entries) {
            // Separators have an empty shortcut too, so this one test drops them along with the
            // entries that have no key.
            if (entry.shortcut.isEmpty()) continue;
            QString title = entry.title;
            title.remove(QLatin1Char('&'));
            // The mnemonic mark and the trailing dots belong to the menu only: "&Preferences..."
            // with Ctrl and comma ends up as "Ctrl+,: Preferences" where native key names are
            // spelled that way.
            if (title.endsWith(QLatin1String("..."))) title.chop(3);
            lines << QStringLiteral("%1: %2").arg(entry.shortcut.toString(QKeySequence::NativeText), title);
        }
    }
    // Keys of the pages themselves; they act where the focus is.
    lines << QStringLiteral("Ctrl+Y: Redo, as Ctrl+Shift+Z")
          << QStringLiteral("Undo and Redo take back the last changes made in the window (names, estimates, marks, "
                            "moves, deletes, starts and stops, notes, time entries); in a field being typed in, "
                            "its text")
          << QStringLiteral("Space: start or stop tracking the focused task")
          << QStringLiteral("Enter: save the name, estimate, note or time being edited")
          << QStringLiteral("Escape: cancel the editor without saving")
          << QStringLiteral("Alt+Up / Alt+Down: move the focused task up or down")
          << QStringLiteral("Alt+Right / Alt+Left: make the focused task a sub-task, or top-level again")
          << QStringLiteral("Tab / Shift+Tab: go to the next or previous control");
    return lines.join(QLatin1Char('\n'));
}

void setEditMenuTitles(AppWindow& window, const QString& undoTitle, const QString& redoTitle) {
    // The names are the object names that installAppMenu gave the two actions. The titles are held
    // by pointer, which is enough because the array does not outlive the call.
    const std::pair<const char*, const QString*> items[] = {{"undo", &undoTitle}, {"redo", &redoTitle}};
    for (const auto& [name, title] : items) {
        auto* action = window.menuBar()->findChild<QAction*>(QLatin1String(name));
        if (!action) continue;
        // A title of blanks counts as empty: the item goes back to the plain word and is disabled,
        // so an old title does not stay on a greyed item.
        const bool any = !title->trimmed().isEmpty();
        // The page's text is shown as text: an ampersand in a task's name is no mnemonic.
        QString shown = any ? *title : QString::fromLatin1(name == std::string_view("undo") ? "Undo" : "Redo");
        // Qt draws a doubled ampersand as a single one, so "Rename R&D" is set as "Rename R&&D"
        // and reads as it was typed.
        action->setText(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setEnabled(any);
    }
}

void installAppMenu(AppWindow& window, MenuHandler& handler) {
    QMenuBar* bar = window.menuBar();
    for (const auto& submenu : appMenuTree()) {
        QMenu* menu = bar->addMenu(submenu.title);
        for (const auto& entry : submenu.entries) {
            if (entry.kind == Kind::Separator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(entry.title);
            // setEditMenuTitles finds the Undo and Redo actions by this name; without it the
            // lookup gives null and their titles would never change.
            action->setObjectName(entry.id);
            action->setMenuRole(roleOf(entry));
            if (!entry.shortcut.isEmpty()) action->setShortcut(entry.shortcut);
            if (entry.kind == Kind::Native && (entry.id == QLatin1String("undo") || entry.id == QLatin1String("redo"))) {
                // The keys always go to the page, which gives them to the text being typed or
                // to its own history; the window's shortcut would answer some presses twice.
                // The menu still shows them.
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            const QString id = entry.id;
            AppWindow* target = &window;
            if (entry.kind == Kind::Item) {
                // The window is the context object, so the connection ends with it and `target`
                // cannot dangle. The handler is captured by reference and must outlive the window.
                QObject::connect(action, &QAction::triggered, &window,
                                 [&handler, id, target] { handler.handle(id, target); });
            } else {
                QObject::connect(action, &QAction::triggered, &window,
                                 [id, target] { runNative(id, *target); });
            }
        }
    }
}

}  // namespace quenlark::shell
