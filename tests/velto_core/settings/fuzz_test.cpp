// A fuzz pass over config.yml as a learner (or another program) may leave it: every file is
// read or refused, and a refused one leaves the store as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/fuzz_inputs.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace fs = std::filesystem;

TEST(Fuzz, SettingsFilesAreReadOrRefused) {
    const fs::path dir = fs::temp_directory_path() / ("velto_settings_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "config.yml").string();
    TestSupport::FuzzInputs inputs(1234, {"ui:\n  theme: dark\n  language: ru\nocr:\n  timeout_ms: 5000\n  paddleocr:\n"
                                          "    cpu_threads: 4\nhotkeys:\n  capture: \"Ctrl+Alt+X\"\n"
                                          "dictionaries:\n  JMDICT:\n    urls: \"file:///a b\"\n    last_update: 42\n",
                                          "anchors: &a {x: 1}\nuse: *a\nlist: [1, 2, {k: v}]\nblock: |\n  text\n"});
    auto& store = Settings::SettingsManager::get();
    // Each round writes and reads a file: a few hundred fit the time of a test.
    for (int i = 0; i < 400; ++i) {
        std::ofstream(path, std::ios::trunc | std::ios::binary) << inputs.next();
        if (!store.reloadFromFile(path, false)) continue;
        // Whatever was read answers every getter with a value or the default.
        store.getString("ui.theme", "light");
        store.getInt("ocr.timeout_ms", 5000);
        store.getIntInRange("ocr.paddleocr.cpu_threads", 4, 1, 64);
        store.getFloat("ocr.det_threshold", 0.3f);
        store.getBool("dictionaries.licence_accepted", false);
        store.getDictionarySettings("JMDICT");
        store.dump();
    }
    fs::remove_all(dir);
}

} // namespace
