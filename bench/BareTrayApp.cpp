// The least a tray app can be: an icon in the tray and one POST to the URL it is given. What
// TrayAppCostBench holds the real app against. Run: ./build/bench/baretray <url>

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGray);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    QNetworkAccessManager network;
    if (argc > 1) {
        QNetworkRequest request(QUrl(QString::fromLocal8Bit(argv[1])));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        network.post(request, QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                         R"("params":{"name":"presence","arguments":{}}})"));
    }
    return application.exec();
}
