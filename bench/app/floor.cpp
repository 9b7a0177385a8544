// The floor for the application benchmarks: a bare Qt WebEngine window on one page, with nothing
// of ours in it (no menu, tray, bridge, database or custom scheme). Given "tick", its page
// rewrites one line of text every second, as a running timer must at the least.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool tick = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("tick");
    QWebEngineView view;
    view.resize(500, 700);
    view.load(QUrl(tick ? QStringLiteral("qrc:/floor/tick.html") : QStringLiteral("qrc:/floor/index.html")));
    view.show();
    return app.exec();
}
