#pragma once

#include "fixtures/TempDir.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <cstdlib>
#include <string>

namespace ovramac::testing {

// A TLS server on 127.0.0.1 with a self-signed certificate made for it by `openssl`, which no
// client trusts: every handshake fails. Runs on the thread that made it, so the test's event loop
// must turn (as it does while a call is awaited) for it to answer.
class UntrustedTlsServer {
public:
    UntrustedTlsServer() {
        const auto key = m_dir / "key.pem";
        const auto certificate = m_dir / "cert.pem";
        const std::string line = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                 "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                 key + "' -out '" + certificate + "' >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0) return;
        QFile keyFile(QString::fromStdString(key));
        QFile certificateFile(QString::fromStdString(certificate));
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return;
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        configuration.setLocalCertificate(QSslCertificate(&certificateFile));
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, [this] { ++m_handshakes; });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // The certificate was made and the server listens.
    bool ready() const { return m_server.isListening(); }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/mcp"; }
    // Handshakes begun so far.
    int handshakes() const { return m_handshakes; }

private:
    TempDir m_dir;
    QSslServer m_server;
    int m_handshakes = 0;
};

} // namespace ovramac::testing
