#pragma once
// The OCR model set: a manifest {"version", "files": [{"name", "url", "sha256"}]} is compared
// with the folder's "models_version.txt" and, when newer, every file is downloaded, checked and
// moved into the folder.
#include <string>

namespace Update {

// The version text of the model set in folder; empty when there is none.
std::string installedModelVersion(const std::string& folder);
// 0: the folder already holds that version; 1: a new model set was installed;
// negative: the update failed (message says why). message always gets a line to show.
int updateModels(const std::string& manifestUrl, const std::string& folder, std::string& message);

} // namespace Update
