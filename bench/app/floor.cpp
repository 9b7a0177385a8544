// The floor for the application benchmark: a bare Qt WebEngine window on one static page, with
// nothing of ours in it (no menu, tray, bridge, database or custom scheme).

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(500, 700);
    view.load(QUrl(QStringLiteral("qrc:/floor/index.html")));
    view.show();
    return app.exec();
}
