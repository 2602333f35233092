/*
 * Keeps the settings as texts, checked against one table that gives each its stored key,
 * command-line name, labels, default and permitted values. load() fills them from the store, and
 * set() writes to the store first, changing the value and telling listeners only once the write
 * was taken. Start at login has no stored key: its value is read from and written to the system's
 * login item instead.
 */
#include "ovramac/app/AppSettings.h"

#include "ovramac/platform/LoginItem.h"
#include "ovramac/platform/SettingsStore.h"

#include <QtGlobal>
#include <algorithm>

namespace ovramac {
namespace {

// The panel names the computer as its own system does; the phone's words keep "Mac" everywhere.
#ifdef Q_OS_MACOS
constexpr std::string_view keepAwakeLabel = "Keep Mac awake";
#else
constexpr std::string_view keepAwakeLabel = "Keep computer awake";
#endif

// A row with exactly these values counts as a switch and is stored as a boolean; with any others
// it is stored as text.
constexpr std::array<std::string_view, 2> onOff{"on", "off"};
constexpr std::array<std::string_view, 3> terminalModes{
    nameOf(TerminalMode::automatic), nameOf(TerminalMode::window), nameOf(TerminalMode::tmux)};
// Matched to `terminalModes` by position, so both must keep the same order and length.
constexpr std::array<std::string_view, 3> terminalModeLabels{"Auto", "Terminal window", "tmux"};

// In the order of `Setting`, which is the order the panel and the status show them.
constexpr std::array<SettingRow, 7> rows{{
    {Setting::keepAwake, "keepAwake", "keep-awake", keepAwakeLabel, "Keep awake", "keepAwake", "on", onOff},
    {Setting::keepAwakeOnlyWhileActive, "keepAwakeOnlyWhileActive", "keep-awake-only-while-active",
     "Only while agents or iPhone are active", "", "keepAwakeOnlyWhileActive", "on", onOff},
    {Setting::voiceLauncher, "remoteLauncherEnabled", "voice-launcher", "Voice session launcher",
     "Voice launcher", "voiceLauncher", "on", onOff},
    {Setting::terminal, "terminal", "terminal", "Open agents in", "Terminal", "terminal", "auto",
     terminalModes, terminalModeLabels},
    {Setting::notifyOnPhoneLaunches, "notifyOnPhoneLaunches", "notify-on-phone-launches",
     "Notify on phone launches", "Notify on phone launches", "notifyOnPhoneLaunches", "on", onOff},
    {Setting::followAgents, "followAgents", "follow", "Let the phone follow agents", "Follow agents",
     "followAgents", "off", onOff},
    {Setting::startAtLogin, "", "start-at-login", "Start at login", "Start at login", "startAtLogin", "off",
     onOff},
}};

// The enum value is the index into both `rows` and `m_values`, so a new setting needs its row at
// the same place as its enumerator.
std::size_t indexOf(Setting setting) {
    return static_cast<std::size_t>(setting);
}

} // namespace

bool SettingRow::isSwitch() const {
    return std::equal(values.begin(), values.end(), onOff.begin(), onOff.end());
}

// Matches exactly, so "On" is not "on". The result views the table's own text, not the argument,
// and may outlive it.
std::optional<std::string_view> SettingRow::parse(std::string_view text) const {
    const auto found = std::find(values.begin(), values.end(), text);
    if (found == values.end()) return std::nullopt;
    return *found;
}

std::span<const SettingRow> AppSettings::table() {
    return rows;
}

const SettingRow& AppSettings::row(Setting setting) {
    return rows[indexOf(setting)];
}

const SettingRow* AppSettings::named(std::string_view commandLineName) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const SettingRow& row) {
        return row.commandLineName == commandLineName;
    });
    return found == rows.end() ? nullptr : &*found;
}

AppSettings::AppSettings(SettingsStore& store, QObject* parent)
    : AppSettings(store, LoginItem::none(), parent) {}

AppSettings::AppSettings(SettingsStore& store, LoginItem& loginItem, QObject* parent)
    : QObject(parent), m_store(store), m_loginItem(loginItem) {
    // Filled in table order, so value() gives the defaults even before load().
    for (const auto& row : rows)
        m_values.emplace_back(row.defaultValue);
}

// Returns the settings for which the store had something, so the caller can write them back. Emits
// nothing, and a setting not found keeps the value it had.
std::vector<Setting> AppSettings::load() {
    std::vector<Setting> stored;
    for (const auto& row : rows) {
        const std::string key(row.storedKey);
        std::optional<std::string> text;
        if (row.storedKey.empty()) {
            // Read, never written back: it is not the app's to keep.
            m_values[indexOf(row.setting)] = m_loginItem.isEnabled() ? "on" : "off";
            continue;
        }
        if (row.isSwitch()) {
            if (const auto on = m_store.boolValue(key)) text = *on ? "on" : "off";
        } else {
            text = m_store.stringValue(key);
        }
        if (!text) continue;
        stored.push_back(row.setting);
        // A stored text that is not permitted becomes the default yet still counts as stored: an
        // unknown terminal mode turns into "auto", and writing it back replaces the old text.
        m_values[indexOf(row.setting)] = std::string(row.parse(*text).value_or(row.defaultValue));
    }
    return stored;
}

// The login item can be changed outside the app, so it is read again here, and listeners hear of
// it only if it differs.
void AppSettings::reloadLoginItem() {
    auto& current = m_values[indexOf(Setting::startAtLogin)];
    const std::string now = m_loginItem.isEnabled() ? "on" : "off";
    if (current == now) return;
    current = now;
    emit changed(Setting::startAtLogin);
}

const std::string& AppSettings::value(Setting setting) const {
    return m_values[indexOf(setting)];
}

TerminalMode AppSettings::terminal() const {
    return terminalModeNamed(value(Setting::terminal)).value_or(TerminalMode::automatic);
}

std::vector<SettingValue> AppSettings::values() const {
    std::vector<SettingValue> all;
    for (const auto& row : rows)
        all.push_back({row.setting, value(row.setting)});
    return all;
}

std::string AppSettings::notSavedLine(const std::string& reason) {
    return "Couldn\u2019t save your settings: " + reason;
}

WriteResult AppSettings::set(Setting setting, std::string_view text) {
    const auto& row = AppSettings::row(setting);
    // Text that is not permitted is not refused but written as the default: "maybe" for following
    // agents is stored as "off".
    const std::string taken(row.parse(text).value_or(row.defaultValue));
    const std::string key(row.storedKey);
    // Just one of the three writes runs, and its result decides everything below.
    auto stored = row.storedKey.empty() ? m_loginItem.setEnabled(taken == "on")
                  : row.isSwitch()      ? m_store.setBool(key, taken == "on")
                                        : m_store.setString(key, taken);
    // Empty after a write that was taken, so one success clears the notice of an earlier failure.
    // Listeners hear only of a different text, not of the same failure again.
    auto notice = stored ? std::string() : notSavedLine(stored.error);
    if (notice != m_saveNotice) {
        m_saveNotice = std::move(notice);
        emit saveNoticeChanged();
    }
    // The value stays as it was, in step with what was last stored.
    if (!stored) return stored;
    auto& current = m_values[indexOf(setting)];
    // The write above happens even for an unchanged value; only the signal depends on a
    // difference.
    if (current != taken) {
        current = taken;
        emit changed(setting);
    }
    return stored;
}

} // namespace ovramac
