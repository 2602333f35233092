#pragma once

#include "ovramac/PhoneDialogue.h"
#include "ovramac/app/CancelToken.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/LoopTiming.h"
#include "ovramac/app/ToolCallResult.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace ovramac {

class FileSystem;
class HttpClient;
struct ServerConfig;

// The link to the Ovra server: the listen loop and the watchdog that restarts it, presence, the
// connection state, the status line it shows and the line under it naming what stands in the
// way, and the pause notice. Each pass reads ~/.ovra/config.json afresh. Main thread only.
class ServerLink final : public QObject {
    Q_OBJECT
public:
    // What the link asks of the rest of the app.
    struct Hooks {
        // In each pass with a config, once its first request is out: the keep-awake decision from
        // the latest look at the processes.
        std::function<void()> beforePass;
        // The calls that answer one text the phone said, within what the answer may still do; a
        // launch runs off the main thread meanwhile.
        std::function<QCoro::Task<std::vector<PhoneDialogue::Call>>(const std::string& spoken,
                                                                    PhoneDialogue::Budget& budget)>
            replyTo;
        // After each listen that answered, what the phone is told unasked, within what the
        // answer left.
        std::function<std::vector<PhoneDialogue::Call>(PhoneDialogue::Budget& budget)> unasked = {};
    };

    ServerLink(const FileSystem& fileSystem, QNetworkAccessManager& network, LoopTiming timing,
               const LoopClock& clock, std::function<void()> returnFreedMemory, Hooks hooks,
               QObject* parent = nullptr);
    // Ends the loop while every member is still whole.
    ~ServerLink() override;

    // (Re)starts the listen loop; a loop already running ends at its next check.
    void startListening();
    void stopListening();
    // Ends the loop and every call for an exit, and lets them finish before it returns.
    void shutDown();
    bool isListening() const { return m_listenTask.has_value(); }

    // Tells the phone now what it is to hear unasked (an agent's own word), beside the loop's pass,
    // within one answer's replies and the minute's. What does not fit waits for the next pass.
    void pushSoon();
    // The replies pushes may make in a minute.
    static constexpr int pushesPerMinute = PhoneDialogue::followActionsPerMinute;

    // Tells the phone that all agents were paused from this computer: whether the server took it,
    // or nothing when there is no usable config to send it with.
    QCoro::Task<std::optional<bool>> signalPause();

    bool phoneLive() const { return m_phoneLive; }
    bool serverConnected() const { return m_serverConnected; }
    // The last pass found a usable config file: there is a server to reach.
    bool isConfigured() const { return m_configured; }
    const QString& statusMessage() const { return m_statusMessage; }
    // What stands between the app and the server, under the status line, while it lasts: a
    // refused key, an untrusted certificate, no answer, an HTTP status, listens that keep
    // failing. Empty when all is well or nothing is known.
    const QString& statusDetail() const { return m_statusDetail; }
    // The server's last answer to presence refused the access key: only the user can put it right.
    bool keyRefused() const { return m_keyRefused; }
    // Listens in a row that gave nothing while presence answered, before the detail says so.
    static constexpr int listenFailuresTold = 3;
    // The panel's lines about the config file and the server's address; empty when all is well.
    const QString& configNotice() const { return m_configNotice; }
    const QString& addressNotice() const { return m_addressNotice; }

signals:
    void phoneLiveChanged();
    void serverConnectedChanged();
    void statusMessageChanged();
    void statusDetailChanged();
    void keyRefusedChanged();
    void listeningChanged();
    // A pass of the listen loop has ended, whatever it found.
    void passEnded();
    // A request to the server has gone out whole.
    void requestSent();
    void noticesChanged();

private:
    struct ListenTask {
        CancelToken cancel;
        QCoro::Task<> task;
    };

    static QCoro::Task<> listenLoop(QPointer<ServerLink> self, CancelToken cancel);
    QCoro::Task<ToolCallResult> callTool(QUrl url, std::string key, std::string name,
                                         nlohmann::json arguments, CancelToken cancel);
    QCoro::Task<> pollOnce(QUrl url, std::string key, CancelToken cancel);
    QCoro::Task<> handleSpokenMessages(nlohmann::json answer, QUrl url, std::string key, CancelToken cancel);
    // Answers what the phone said, within `budget`.
    QCoro::Task<> answerSpoken(nlohmann::json answer, QUrl url, std::string key, CancelToken cancel,
                               PhoneDialogue::Budget& budget);
    QCoro::Task<> pushUnasked();
    // The config file as it stands, its notice set; the status to show without a config is left in
    // m_configStatus.
    ServerConfig loadConfig();
    // The loop is alive: it starts a pass or an exchange.
    void noteLoopProgress();
    // Starts the loop again when it has gone too long without progress.
    void checkLoopProgress();

    void setPhoneLive(bool value);
    void setServerConnected(bool value);
    void setStatusMessage(const QString& value);
    void setStatusDetail(const QString& value);
    void setKeyRefused(bool value);
    // No server was asked: whatever the last exchange found no longer stands.
    void forgetConnectionCause();
    void setNotice(QString& notice, const QString& text);

    const FileSystem& m_fileSystem;
    const LoopTiming m_timing;
    const LoopClock& m_clock;
    Hooks m_hooks;
    // Shared with the calls in flight, which may end after this object.
    std::shared_ptr<HttpClient> m_http;
    bool m_phoneLive = false;
    bool m_serverConnected = false;
    bool m_configured = false;
    bool m_keyRefused = false;
    QString m_statusMessage;
    QString m_statusDetail;
    // Listens in a row that failed while presence answered; a good listen starts it again.
    int m_failedListens = 0;
    QString m_configStatus;
    QString m_configNotice;
    QString m_addressNotice;
    std::optional<ListenTask> m_listenTask;
    // Cancelled loops that have not ended yet: a coroutine frame is kept until it has run out, so
    // that nothing that can still resume it finds it gone.
    std::vector<ListenTask> m_endingTasks;
    // Cancelled with this object, so that no pause signal or push waits on past it.
    CancelToken m_pauseSignals;
    // The push under way, kept until it has run to its end.
    std::optional<QCoro::Task<>> m_pushing;
    // When the pushed replies of the last minute went out, oldest first.
    std::deque<std::chrono::steady_clock::time_point> m_pushTimes;
    QTimer m_watchdog;
    std::chrono::steady_clock::time_point m_lastLoopProgress;
};

} // namespace ovramac
