#include "Bridge.hpp"

#include "AppMenu.hpp"

#include <exception>
#include <functional>
#include <stdexcept>
#include <iostream>
#include <variant>

#include <QWebEngineView>
#include <QWindow>

#include <nlohmann/json.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/settings_store.hpp>

#include "AppPage.hpp"
#include "AppWindow.hpp"
#include "DatabaseQueue.hpp"
#include "Dialogs.hpp"
#include "PageOrigin.hpp"
#include "Platform.hpp"
#include "ReportFile.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

namespace {

using Json = nlohmann::ordered_json;

QString toQString(const std::string& text) { return QString::fromStdString(text); }

// Indent -1 gives compact text. The replace handler puts a substitute character where a string is
// not valid UTF-8; the default handler would throw, and saveReport calls this in a continuation
// that has no try block around it.
QString dumpJson(const Json& value) {
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The most one message from a page may carry (a command's arguments, an event's payload, a
// setting's value), in characters as it arrives, looked at before anything reads it. A deleted
// task's bundle of some 8,000 entries fits; the web channel has already read a message on the
// window's thread before it gets here (about a frame for 100 KB), and what is refused here
// never reaches the core's parser or the database queue.
constexpr qsizetype kMaxMessageChars = qsizetype{1024} * 1024;

bool tooLarge(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (QStringView part : parts) size += part.size();
    return size > kMaxMessageChars;
}

QString tooLargeText(const QString& what) {
    return QStringLiteral("%1 refused: it carries more than one call may (%2 MB)").arg(what).arg(kMaxMessageChars >> 20);
}

}  // namespace

// The window is the QObject parent, so the bridge is deleted together with it.
Bridge::Bridge(Shell& shell, AppWindow* window) : QObject(window), shell_(shell), window_(window) {}

bool Bridge::callerIsOurs(int callId) {
    if (window_ && window_->page() && isAppOrigin(window_->page()->url())) return true;
    refuse(callId, ErrorKind::bad_request, QStringLiteral("refused: the page is not an application page"));
    return false;
}

void Bridge::answer(int callId, const QString& body) { emit reply(callId, true, body, QString()); }

void Bridge::refuse(int callId, ErrorKind kind, const QString& text) {
    emit reply(callId, false, text, QString::fromLatin1(error_kind_name(kind)));
}

void Bridge::invoke(int callId, const QString& command, const QString& argsJson) {
    if (!callerIsOurs(callId)) return;
    if (tooLarge({command, argsJson})) {
        refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("command %1").arg(command.left(64))));
        return;
    }
    if (command == QLatin1String("open_window")) {
        // It touches no database, but waits its turn all the same: its answer then comes after
        // the answers of every call the pages sent before it, as for any other command. Windows
        // are made on the main thread, so the window is created in the continuation.
        shell_.database().submit(this, [this, callId, argsJson]() -> DatabaseQueue::Then {
            return [this, callId, argsJson] { openWindow(callId, argsJson); };
        });
        return;
    }
    const AppConfig* config = &shell_.config();
    shell_.database().submit(
        this, [this, config, callId, command, argsJson]() -> DatabaseQueue::Then {
            Reply result{false, {}};
            try {
                // Converted here, off the window's thread.
                result = quenlark::dispatch(*config, command.toStdString(), argsJson.toStdString());
            } catch (const std::exception& error) {
                // dispatch reports its own failures as rejections; anything escaping it still
                // must not leave the page's promise waiting forever.
                std::cerr << error.what() << std::endl;
                result = Reply{false, error.what(), error_kind_name(ErrorKind::database)};
            }
            // A year's report answers tens of megabytes: converted here, off the window's thread.
            return [this, callId, ok = result.ok, body = toQString(result.body),
                    kind = QString::fromLatin1(result.kind)] { emit reply(callId, ok, body, kind); };
        });
}

void Bridge::openWindow(int callId, const QString& argsJson) {
    // Decoded as the core decodes every command's arguments, with the same rejection texts.
    const Reply decoded = decode_open_window_args(argsJson.toStdString());
    if (!decoded.ok) {
        refuse(callId, ErrorKind::bad_request, toQString(decoded.body));
        return;
    }
    const std::string& url = decoded.body;

    std::cout << "Open window!" << std::endl;
    WindowDescription description;
    description.label = url;
    description.page = url;
    description.title = "Quenlark";
    description.width = 450;
    description.height = 600;
    description.centered = true;
    openDescribed(callId, description);
}

void Bridge::openDescribed(int callId, const WindowDescription& description) {
    const auto created = shell_.windows().create(description);
    const auto* error = std::get_if<QString>(&created);
    if (!error) {
        answer(callId, QStringLiteral("null"));
        return;
    }
    // A label that is no label is the page's mistake; a good one is refused only when in use.
    const bool goodLabel = WindowManager::isValidLabel(QString::fromStdString(description.label));
    refuse(callId, goodLabel ? ErrorKind::conflict : ErrorKind::bad_request, *error);
}

void Bridge::emitEvent(const QString& name, const QString& payloadJson) {
    if (!window_ || !window_->page() || !isAppOrigin(window_->page()->url())) return;
    if (tooLarge({name, payloadJson})) {
        std::cerr << tooLargeText(QStringLiteral("event %1").arg(name.left(64))).toStdString() << std::endl;
        return;
    }
    // Listeners parse the payload; text that is not JSON would only break them.
    if (!Json::accept(payloadJson.toStdString())) return;
    shell_.windows().broadcast(name, payloadJson);
}

void Bridge::serveStore(int callId, const std::function<QString()>& operation) {
    if (!callerIsOurs(callId)) return;
    try {
        answer(callId, operation());
    } catch (const std::invalid_argument& refused) {
        // A file that is no store, a value that is no JSON: the page's own mistake.
        refuse(callId, ErrorKind::bad_request, QString::fromUtf8(refused.what()));
    } catch (const std::exception& error) {
        refuse(callId, ErrorKind::database, QString::fromUtf8(error.what()));
    }
}

void Bridge::storeGet(int callId, const QString& file, const QString& key) {
    serveStore(callId, [&] { return dumpJson(shell_.stores().get(file.toStdString(), key.toStdString())); });
}

void Bridge::storeSet(int callId, const QString& file, const QString& key,
                      const QString& valueJson) {
    if (tooLarge({file, key, valueJson})) {
        refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("setting %1").arg(key.left(64))));
        return;
    }
    serveStore(callId, [&] {
        shell_.stores().set(file.toStdString(), key.toStdString(),
                            SettingsStores::parseValue(valueJson.toStdString()));
        return QStringLiteral("null");
    });
}

void Bridge::storeSave(int callId, const QString& file) {
    if (!callerIsOurs(callId)) return;
    try {
        shell_.stores().save(file.toStdString());
        answer(callId, QStringLiteral("null"));
    } catch (const std::invalid_argument& refused) {
        // A file that is no store: the page's mistake, answered to the page alone.
        refuse(callId, ErrorKind::bad_request, QString::fromUtf8(refused.what()));
    } catch (const std::exception& error) {
        // The settings did not reach the disk: the user is told, as for any action that failed
        // in the shell, and the page hears of it too.
        const QString failure = QString::fromUtf8(error.what());
        std::cerr << "could not save the settings: " << error.what() << std::endl;
        showErrorDialog(window_, this, QStringLiteral("The settings could not be saved: %1").arg(failure));
        refuse(callId, ErrorKind::database, failure);
    }
}

void Bridge::confirm(int callId, const QString& title, const QString& message,
                     const QString& okLabel, const QString& cancelLabel) {
    if (!callerIsOurs(callId)) return;
    if (tooLarge({title, message, okLabel, cancelLabel})) return refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("confirm")));
    DialogRequest request;
    request.title = title;
    request.text = message;
    request.buttons = DialogButtons::OkCancel;
    request.acceptLabel = okLabel;
    request.rejectLabel = cancelLabel;
    openDialog(window_, request, this, [this, callId](bool accepted) {
        answer(callId, accepted ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

void Bridge::message(int callId, const QString& title, const QString& message) {
    if (!callerIsOurs(callId)) return;
    if (tooLarge({title, message})) return refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("message")));
    DialogRequest request;
    request.title = title;
    request.text = message;
    request.buttons = DialogButtons::Ok;
    openDialog(window_, request, this,
               [this, callId](bool) { answer(callId, QStringLiteral("null")); });
}

void Bridge::createWindow(int callId, const QString& label, const QString& page,
                          const QString& title, int width, int height, bool centered) {
    if (!callerIsOurs(callId)) return;
    WindowDescription description;
    description.label = label.toStdString();
    description.page = page.toStdString();
    description.title = title.toStdString();
    description.width = width;
    description.height = height;
    description.centered = centered;
    openDescribed(callId, description);
}

void Bridge::focusWindow(int callId, const QString& label) {
    if (!callerIsOurs(callId)) return;
    AppWindow* window = shell_.windows().find(label);
    if (!window) {
        refuse(callId, ErrorKind::not_found, QStringLiteral("no window labelled `%1` is open").arg(label));
        return;
    }
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    answer(callId, QStringLiteral("null"));
}

void Bridge::platform(int callId) {
    if (!callerIsOurs(callId)) return;
    answer(callId, QStringLiteral("\"%1\"").arg(QLatin1String(platformName())));
}

void Bridge::saveReport(int callId, const QString& argsJson) {
    if (!callerIsOurs(callId)) return;
    if (tooLarge({argsJson})) return refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("saveReport")));
    const auto args = Json::parse(argsJson.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) {
        refuse(callId, ErrorKind::bad_request, QStringLiteral("invalid args for saveReport: expected an object"));
        return;
    }
    auto day = [&](const char* key) {
        const auto it = args.find(key);
        return it != args.end() && it->is_string() ? toQString(it->get<std::string>()) : QStringLiteral("report");
    };
    SaveFileRequest request;
    request.title = QStringLiteral("Save report");
    request.suggestedName = suggestedReportFileName(day("fromDay"), day("toDay"));
    request.filters = reportFileFilters();
    openSaveFileDialog(window_, request, this,
                       [this, callId, args = argsJson.toStdString()](const QString& path, const QString& filter) {
                           if (path.isEmpty()) {
                               answer(callId, QStringLiteral("null"));
                               return;
                           }
                           const ReportFileChoice choice = reportFileChoice(path, filter);
                           const AppConfig* config = &shell_.config();
                           // The report is read and written on the database thread, in turn
                           // with the commands: a year's file never holds up the window.
                           shell_.database().submit(this, [this, config, callId, args, choice]() -> DatabaseQueue::Then {
                               std::optional<QString> failure;
                               try {
                                   failure = writeReportFile(*config, args, choice);
                               } catch (const std::exception& error) {
                                   failure = QString::fromUtf8(error.what());
                               }
                               if (failure) std::cerr << "Save report: " << failure->toStdString() << std::endl;
                               return [this, callId, failure, path = choice.path] {
                                   if (failure) refuse(callId, ErrorKind::database, *failure);
                                   else answer(callId, dumpJson(Json(path.toStdString())));
                               };
                           });
                       });
}

void Bridge::chooseSyncFolder(int callId, const QString& startFolder) {
    if (!callerIsOurs(callId)) return;
    if (tooLarge({startFolder})) return refuse(callId, ErrorKind::bad_request, tooLargeText(QStringLiteral("chooseSyncFolder")));
    FolderRequest request;
    request.title = QStringLiteral("Choose the folder to sync through");
    request.startFolder = startFolder;
    openFolderDialog(window_, request, this, [this, callId](const QString& folder) {
        if (folder.isEmpty()) answer(callId, QStringLiteral("null"));
        else answer(callId, dumpJson(Json(folder.toStdString())));
    });
}

void Bridge::startDragging() {
    if (!window_ || !window_->page() || !isAppOrigin(window_->page()->url())) return;
    // The handle is null until the native window has been created, and then there is nothing to
    // drag.
    if (QWindow* handle = window_->windowHandle()) handle->startSystemMove();
}

void Bridge::setEditMenu(const QString& undoTitle, const QString& redoTitle) {
    if (!window_ || !window_->page() || !isAppOrigin(window_->page()->url())) return;
    setEditMenuTitles(*window_, undoTitle, redoTitle);
}

void Bridge::setWindowTitle(const QString& title) {
    if (!window_ || !window_->page() || !isAppOrigin(window_->page()->url())) return;
    // A title is one line; a name pasted with line ends keeps its words.
    QString line = title;
    // Each line-end character becomes its own space, so a pasted "\r\n" leaves two spaces between
    // the words.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    window_->setWindowTitle(line);
}

}  // namespace quenlark::shell
