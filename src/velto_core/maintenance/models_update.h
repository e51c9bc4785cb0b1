#pragma once
// The OCR model set: a manifest {"version", "files": [{"name", "url", "sha256"}]} is compared
// with the folder's "models_version.txt" and, when newer, every file is downloaded and checked
// into a folder of its own, which then takes the model folder's place as a whole: the folder
// holds one complete set or the one it held before, never a mix.
#include <string>
#include <vector>

namespace Update {

// The files a model set holds at the least: the detector, the line recogniser and its
// character list. A manifest that lacks one is refused; the engine uses an updated set only
// when all of them are there.
// Files the model folder also holds that no model set brings (the symbol recogniser beside
// the main one): an update carries them over unless its manifest names them.
const std::vector<std::string>& companionFiles();
const std::vector<std::string>& modelSetFiles();

// The version text of the model set in folder; empty when there is none.
std::string installedModelVersion(const std::string& folder);
// What a model update says when another update (of the models or the dictionaries) holds the
// update lock of the main database.
inline constexpr const char* kAnotherUpdateRunning = "another update is running";

// 0: the folder already holds that version; 1: a new model set was installed;
// negative: the update failed (message says why), -5 while another update runs. message
// always gets a line to show.
int updateModels(const std::string& manifestUrl, const std::string& folder, std::string& message);

} // namespace Update
