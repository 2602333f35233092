#pragma once

#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/WriteResult.h"

#include <QObject>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

class LoginItem;
class SettingsStore;

// Every setting the user can change, in the order the panel and the status show them.
enum class Setting {
    keepAwake,
    keepAwakeOnlyWhileActive,
    voiceLauncher,
    terminal,
    notifyOnPhoneLaunches,
    followAgents,
    startAtLogin,
};

// One setting: where it is stored, what the command line, the panel and the status call it, its
// default and the values it takes. Values are written in the command line's words throughout.
struct SettingRow {
    Setting setting;
    std::string_view storedKey;       // its key in the defaults store; empty: the login item holds it
    std::string_view commandLineName; // ovramac set <name> <value>
    std::string_view panelLabel;      // the panel's words for it
    std::string_view statusLabel;     // its line in `ovramac status`; empty: told on the keep-awake line
    std::string_view statusMember;    // its member of `ovramac status --json`
    std::string_view defaultValue;
    // "on" and "off" make a switch, stored as a boolean; other values are stored as written.
    std::span<const std::string_view> values;
    // The panel's words for each of `values`, in their order; empty for a switch.
    std::span<const std::string_view> valueLabels = {};

    bool isSwitch() const;
    // The value `text` names, exactly as written; nothing for any other text.
    std::optional<std::string_view> parse(std::string_view text) const;
};

// One setting and what it is now, for a report.
struct SettingValue {
    Setting setting;
    std::string value;

    bool operator==(const SettingValue&) const = default;
};

// The settings as the defaults store holds them, for the state object and for the command line
// without an instance. A write is stored whether or not the value changed, and a value is taken
// only once the store holds it. Main thread only.
class AppSettings final : public QObject {
    Q_OBJECT
public:
    static std::span<const SettingRow> table();
    static const SettingRow& row(Setting setting);
    // The row the command line names `name`; null for none.
    static const SettingRow* named(std::string_view commandLineName);

    // Starting at login is whatever `loginItem` says, never a copy in the store.
    explicit AppSettings(SettingsStore& store, QObject* parent = nullptr);
    AppSettings(SettingsStore& store, LoginItem& loginItem, QObject* parent = nullptr);

    // Reads every setting from the store: a value the app does not know reads as the default.
    // Gives the settings the store held a value for.
    std::vector<Setting> load();
    // Reads again what only the desktop holds (starting at login), which the user may have
    // changed by hand meanwhile; `changed` when it did.
    void reloadLoginItem();

    const std::string& value(Setting setting) const;
    bool isOn(Setting setting) const { return value(setting) == "on"; }
    TerminalMode terminal() const;
    std::vector<SettingValue> values() const;

    // Stores `value`, or the default for a value the setting does not take, and takes it once it
    // is stored. A write that failed changes nothing and leaves a notice until one succeeds.
    WriteResult set(Setting setting, std::string_view value);
    WriteResult setOn(Setting setting, bool on) { return set(setting, on ? "on" : "off"); }

    // What the panel says of the last write that failed; empty once one succeeds.
    const std::string& saveNotice() const { return m_saveNotice; }
    static std::string notSavedLine(const std::string& reason);

signals:
    // The value is another than before; emitted once it is stored.
    void changed(Setting setting);
    void saveNoticeChanged();

private:
    SettingsStore& m_store;
    LoginItem& m_loginItem;
    // In the order of the table.
    std::vector<std::string> m_values;
    std::string m_saveNotice;
};

} // namespace ovramac
