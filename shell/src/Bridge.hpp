#pragma once
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <quenlark/config.hpp>
#include <quenlark/error.hpp>

namespace quenlark::shell {

class AppWindow;
class Shell;

// The page's way into the application, one per window, published to the page's web channel as
// "bridge". Calls that answer carry a page-chosen call id and get exactly one `reply`.
// docs/architecture.md holds the contract with pages/src/shared/bridge/bridge.ts.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(Shell& shell, AppWindow* window);
    using QObject::event;

public slots:
    void invoke(int callId, const QString& command, const QString& argsJson);
    void emitEvent(const QString& name, const QString& payloadJson);
    void storeGet(int callId, const QString& file, const QString& key);
    void storeSet(int callId, const QString& file, const QString& key, const QString& valueJson);
    void storeSave(int callId, const QString& file);
    void confirm(int callId, const QString& title, const QString& message, const QString& okLabel,
                 const QString& cancelLabel);
    void message(int callId, const QString& title, const QString& message);
    void createWindow(int callId, const QString& label, const QString& page, const QString& title,
                      int width, int height, bool centered);
    // Brings the window with that label to the front; rejects when none is open.
    void focusWindow(int callId, const QString& label);
    void platform(int callId);
    // "Save report": the save dialog, then the core's text for the report (`argsJson`: sprintId,
    // fromDay, toDay) written to the chosen file as CSV or JSON. Answers the path written, or
    // null when the user cancelled; a failed write is rejected with its reason.
    void saveReport(int callId, const QString& argsJson);
    // Preferences ▸ Sync's "Choose folder…": the folder dialog, opened on `startFolder` (the
    // folder synced now, or empty). Answers the chosen folder's path, or null when the user
    // cancelled; the page then turns sync on for it (turn_on_sync).
    void chooseSyncFolder(int callId, const QString& startFolder);
    void startDragging();
    // The window's Edit menu names the page's next undo and redo ("Undo Rename \"Plan\""); an
    // empty title greys the item.
    void setEditMenu(const QString& undoTitle, const QString& redoTitle);
    // The window's own title, as the page names it now (a task window follows its task's name).
    void setWindowTitle(const QString& title);

signals:
    void event(const QString& name, const QString& payloadJson);
    // `kind` is empty when ok; else what kind of refusal `body` tells (quenlark/error.hpp's
    // wire names), so the page reacts to it without reading the words.
    void reply(int callId, bool ok, const QString& body, const QString& kind);

private:
    // A page that is not ours (should one ever get loaded) is not served.
    bool callerIsOurs(int callId);
    void openWindow(int callId, const QString& argsJson);
    void serveStore(int callId, const std::function<QString()>& operation);
    void answer(int callId, const QString& body);
    void refuse(int callId, ErrorKind kind, const QString& text);
    // Creates the window, answering null, or refuses with the reason.
    void openDescribed(int callId, const WindowDescription& description);

    Shell& shell_;
    QPointer<AppWindow> window_;
};

}  // namespace quenlark::shell
