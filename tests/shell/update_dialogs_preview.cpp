// Shows the update dialogs as a user meets them, to look at them on a (virtual) display:
//   shell_update_dialogs_preview offer|progress|failure [failure text]
// Not a test and not built by default: cmake --build build --target shell_update_dialogs_preview
#include <QApplication>
#include <QTimer>

#include "UpdateDialogs.hpp"

using namespace quenlark::shell::update;

// Builds one sample release, opens the dialog chosen by the first argument and then runs the event
// loop. In the offer and progress modes the dialog answers through a callback, which prints the
// outcome and quits the loop. main itself downloads and installs nothing; the release only
// supplies what the dialogs display.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlark"));
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("offer");

    // parse gives an optional that is dereferenced unchecked, so the literal must stay a valid
    // semantic version.
    Release release{.version = *SemanticVersion::parse("0.8.0"),
                    .notes = QStringLiteral("• Reports per week as well as per day\n"
                                            "• The day timeline scrolls to the current hour\n"
                                            "• Faster start with large sprints\n"
                                            "• Fixes a reminder that came twice after waking from sleep"),
                    .date = QStringLiteral("2027-01-15T10:00:00Z"),
                    .url = QUrl(QStringLiteral("https://updates.quenlark.com/files/quenlark_0.8.0_amd64.deb")),
                    .signature = {}};
    // Made after the QApplication, since Qt allows no widget before it, and therefore also
    // destroyed before it.
    UpdateDialogs dialogs;
    if (what == QLatin1String("offer")) {
        dialogs.offer(release, QStringLiteral("0.7.0"), [](bool install) {
            std::printf("answer: %s\n", install ? "install" : "not now");
            QCoreApplication::quit();
        });
    } else if (what == QLatin1String("progress")) {
        dialogs.showProgress(release, [] {
            std::printf("cancelled\n");
            QCoreApplication::quit();
        });
        dialogs.setProgress(3'400'000, 9'100'000);
    } else {
        // Every word other than offer and progress lands here, a misspelt one included.
        dialogs.showFailure(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QStringLiteral("The downloaded file does not match its signature. "
                                                      "It was refused and deleted; nothing was installed."));
    }
    std::fflush(stdout);
    return app.exec();
}
