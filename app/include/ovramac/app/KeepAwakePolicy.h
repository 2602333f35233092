#pragma once

#include <QObject>

namespace ovramac {

class KeepAwakeHolder;

// When the computer is kept awake, and the holder that keeps it so. Main thread only.
class KeepAwakePolicy final : public QObject {
    Q_OBJECT
public:
    // What the panel and the status say in place of "Standby" while nothing can hold.
    static constexpr const char* unavailableWords = "unavailable: no sleep inhibitor on this system";

    // What the decision looks at.
    struct Inputs {
        bool keepAwake = true;
        bool onlyWhileActive = true;
        bool agentsRunning = false;
        bool phoneLive = false;
    };

    // Awake when asked to be; with "only while active", only while an agent runs or the phone is live.
    static bool wanted(const Inputs& inputs);

    explicit KeepAwakePolicy(KeepAwakeHolder& holder, QObject* parent = nullptr);
    // Lets the hold go: nothing keeps the computer awake past this object.
    ~KeepAwakePolicy() override;

    // Decides afresh and has the holder hold or let go; asked again each time, so that a hold
    // that ended by itself is asked for anew.
    void decide(const Inputs& inputs);
    // Lets go whatever the inputs say, for a clean exit.
    void release();
    // True only while the computer really is kept awake.
    bool isHeld() const { return m_held; }
    // Wanted, but nothing on this system can keep the computer awake.
    bool isUnavailable() const { return m_unavailable; }

signals:
    void heldChanged();
    void unavailableChanged();

private:
    void refresh();

    KeepAwakeHolder& m_holder;
    bool m_held = false;
    bool m_unavailable = false;
};

} // namespace ovramac
