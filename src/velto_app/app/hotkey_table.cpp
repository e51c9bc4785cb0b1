/*
 * Keeps the process-wide state of the global shortcuts. Failed bindings wait in a mutex-guarded
 * list behind an atomic flag, so takeHotkeyFailures() can be polled without locking while nothing
 * is new. The bound flags and the dismiss wish are separate atomics.
 */
#include "velto_app/app/hotkey_table.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/keys.h"
#include "velto_platform/common/platform.h"

namespace {

std::mutex g_failureMutex;
std::vector<std::pair<std::string, std::string>> g_failures;
std::atomic<bool> g_failuresPending{false};
std::atomic<bool> g_dismissWanted{false};
// One flag per hotkey id (ids are small).
std::atomic<bool> g_bound[8] = {};

using Velto::Platform::ServiceState;

} // namespace

void recordHotkeyFailure(const std::string& shown, const std::string& descriptionKey) {
    {
        std::lock_guard lock(g_failureMutex);
        g_failures.emplace_back(shown, descriptionKey);
    }
    // Raised after the entry is stored, so whoever sees the flag finds the list already filled.
    g_failuresPending.store(true);
}

void recordHotkeyBound(int id, bool bound) {
    if (id >= 0 && id < static_cast<int>(std::size(g_bound))) g_bound[id].store(bound);
}

bool hotkeyBound(int id) { return id >= 0 && id < static_cast<int>(std::size(g_bound)) && g_bound[id].load(); }

void requestDismissHotkey(bool wanted) {
    const bool old = g_dismissWanted.exchange(wanted);
    // Only a change of the wish reaches a ready listener; otherwise it is just stored for
    // dismissHotkeyWanted().
    if (old != wanted && Velto::Platform::Hotkeys::state() == ServiceState::Ready)
        Velto::Platform::Hotkeys::setDismissActive(wanted, kHotkeyDismiss);
}

bool takeHotkeyFailures(std::vector<std::pair<std::string, std::string>>& out) {
    if (!g_failuresPending.exchange(false)) return false;
    {
        std::lock_guard lock(g_failureMutex);
        out = std::move(g_failures);
        // A moved-from vector has unspecified contents, so it is emptied explicitly.
        g_failures.clear();
    }
    // Can be empty with the flag up: an entry added between the exchange and the lock leaves with
    // that batch, before its own flag is raised.
    return !out.empty();
}

std::string shownShortcut(const std::string& combination) {
    if (Velto::Platform::session().os == Velto::Platform::kOsMac) {
        if (const auto combo = Velto::Platform::parseCombo(combination)) return Velto::Platform::toMacDisplay(*combo);
    }
    return combination;
}

std::vector<std::pair<std::string, std::string>> activeHotkeys() {
    std::vector<std::pair<std::string, std::string>> out;
    auto& settings = Settings::SettingsManager::get();
    for (const HotkeyRow& row : kHotkeys)
        out.emplace_back(shownShortcut(settings.getString(row.settingsKey, row.defaultCombo)), row.descriptionKey);
    return out;
}

bool dismissHotkeyWanted() { return g_dismissWanted.load(); }
