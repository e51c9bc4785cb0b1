#pragma once
// The per-user runtime folder (lock, command socket, short-lived files). It is used only when it
// is ours: a real folder (not a link) that belongs to this user and nobody else may enter.
#include <filesystem>
#include <string>
#include <vector>

namespace Velto::Platform::RuntimeFolder {

// Makes folder (its parent must exist) a private folder of this user: created with mode 0700
// when missing; an existing one must be a folder, not a link, owned by this user, and is
// narrowed to 0700. Empty when it is ours, else why it is not.
std::string claim(const std::filesystem::path& folder);

struct Choice {
    std::filesystem::path folder; // empty when no candidate could be claimed
    std::string problem;          // why the first candidate was passed over (or why all were)
};
// The first candidate that claim() accepts.
Choice choose(const std::vector<std::filesystem::path>& candidates);

// The folder of the Runtime role, also before the folder service has started; created. When a
// folder in the shared temporary folder is not ours, a private folder under the user's cache
// folder takes its place. Empty when neither is safe; problem() then says why.
std::filesystem::path get();
// Why the last get() passed over a folder or found none; empty when the first one was ours.
std::string problem();

} // namespace Velto::Platform::RuntimeFolder
