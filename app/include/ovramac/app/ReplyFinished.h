#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

class QNetworkReply;

namespace ovramac {

// `co_await ReplyFinished(reply)` resumes the waiting coroutine exactly once: when the reply
// finishes, or when it is destroyed unfinished. Awaiting the reply itself resumes the coroutine
// on every `finished` the reply emits, even one that comes after the coroutine has moved on to
// another wait or has ended; here the connections live in the awaiter, so they end with the
// waiting frame and after the first resume.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply);

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    void resume();

    QPointer<QNetworkReply> m_reply;
    // Receives the connections, which end with it.
    std::unique_ptr<QObject> m_context;
    std::coroutine_handle<> m_waiting;
};

} // namespace ovramac
