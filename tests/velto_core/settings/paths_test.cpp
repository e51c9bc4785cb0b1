/*
 * Checks how the program's file locations are worked out from a configuration, from database
 * overrides and from what exists on disk. Configuration and overrides are kept for the whole
 * process, so tests that set them put the empty ones back at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "velto_core/settings/paths.h"
#include "velto_core/velto_core.h"

namespace fs = std::filesystem;

TEST(CorePaths, EmptyConfigFallsBackToTheProgramFolder) {
    Settings::configurePaths(VeltoCoreConfig{});
    // Overrides are stored apart from the configuration, so they have to be cleared separately.
    Settings::setDatabasePathOverrides("", "");
    fs::path app = Settings::getAppDir();
    EXPECT_EQ(fs::path(Settings::getSettingsFilePath()), app / "config.yml");
    EXPECT_EQ(fs::path(Settings::getMainDatabasePath()), app / "db" / "corpus.db3");
    EXPECT_EQ(fs::path(Settings::getUserDatabasePath()), app / "db" / "userdict.db3");
    EXPECT_EQ(fs::path(Settings::getModelsDir()), app / "models");
    EXPECT_EQ(fs::path(Settings::getStatePath("log.txt")), app / "logs" / "log.txt");
}

TEST(CorePaths, GivenPathsAndOverridesWin) {
    VeltoCoreConfig config{"/c/config.yml", "/d/db/corpus.db3", "/d/db/userdict.db3", "/d", "/r", "/d/models", "/s"};
    Settings::configurePaths(config);
    EXPECT_EQ(Settings::getSettingsFilePath(), "/c/config.yml");
    // A given state folder is used as it is, without the "logs" folder that the default adds.
    EXPECT_EQ(Settings::getStatePath("log.txt"), "/s/log.txt");
    // Shipped files are found below the resources folder, while an absolute path is returned
    // unchanged.
    EXPECT_EQ(Settings::resolveShippedFile("models/ppocr/det.onnx"), "/r/models/ppocr/det.onnx");
    EXPECT_EQ(Settings::resolveShippedFile("/abs/file"), "/abs/file");
    // An empty override means none: only the main database moves, and the user database keeps its
    // configured path.
    Settings::setDatabasePathOverrides("/other/corpus.db3", "");
    EXPECT_EQ(Settings::getMainDatabasePath(), "/other/corpus.db3");
    EXPECT_EQ(Settings::getUserDatabasePath(), "/d/db/userdict.db3");
    Settings::setDatabasePathOverrides("", "");
    Settings::configurePaths(VeltoCoreConfig{});
}

TEST(CorePaths, AnUpdatedModelInTheModelsFolderIsPreferred) {
    auto dir = fs::temp_directory_path() / ("velto_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir / "models" / "ppocr");
    // Only det.onnx is put in the models folder. It is therefore found there, while rec.onnx,
    // which is absent, falls back to the resources folder.
    std::ofstream(dir / "models" / "ppocr" / "det.onnx") << "x";
    VeltoCoreConfig config;
    config.modelsDir = (dir / "models").string();
    config.resourcesDir = "/r";
    Settings::configurePaths(config);
    EXPECT_EQ(fs::path(Settings::resolveShippedFile("models/ppocr/det.onnx")), dir / "models" / "ppocr" / "det.onnx");
    EXPECT_EQ(Settings::resolveShippedFile("models/ppocr/rec.onnx"), "/r/models/ppocr/rec.onnx");
    Settings::configurePaths(VeltoCoreConfig{});
    fs::remove_all(dir);
}
