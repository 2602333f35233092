#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace ovramac {

// SIGTERM and SIGINT turned into a signal on the main thread: the handler only writes a byte to
// a pipe, which is all that is safe inside a signal handler.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace ovramac
