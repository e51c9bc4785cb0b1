#pragma once
// Facts of an installed copy whose every folder lies under one scratch folder: the program in
// <root>/opt/bin, HOME at <root>/home, plus whatever variables the test adds.
#include <filesystem>
#include <map>
#include <string>

#include "velto_platform/common/location_rules.h"

namespace VeltoTest {

inline Velto::Platform::LocationInputs installedUnder(const std::filesystem::path& root,
                                                      std::map<std::string, std::string> env = {}) {
    Velto::Platform::LocationInputs in;
    in.appName = "Veltoscope";
    in.programFolder = root / "opt" / "bin";
    env.emplace("HOME", (root / "home").string());
    in.getenv = [env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    in.userTag = "1000";
    return in;
}

} // namespace VeltoTest
