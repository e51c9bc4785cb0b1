// What the voice check tells a user without a Japanese voice: the packages of their
// distribution, or where to read how to add one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto_core/speech/voice_setup.h"

namespace {

using Velto::Speech::platformVoiceSetup;

// Compared as one whole string with the setup's `detail`, so the order of the packages and the
// single spaces between them count too.
constexpr const char* kDebianPackages = "open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001";

// `osRelease` holds the text of the release file itself, not a path to it; an empty string plays
// the file that could not be read. `name` only labels a failure.
struct ReleaseCase {
    const char* name;
    const char* osRelease;
    const char* status;
    const char* detail;
};

TEST(VoiceSetup, MissingVoiceNamesThePackagesOfTheDistribution) {
    // A system counts as Debian through ID or any word of ID_LIKE: linuxmint gets the packages
    // because its quoted family holds "ubuntu debian". The value must lose its quotes, its
    // carriage return and its capitals before it is compared, as 'Debian' shows, while a NAME of
    // debian must not count.
    const ReleaseCase cases[] = {
        {"debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
         "missing_linux", kDebianPackages},
        {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", "missing_linux", kDebianPackages},
        {"mint, quoted family", "NAME=\"Linux Mint\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", "missing_linux", kDebianPackages},
        {"crlf and single quotes", "ID='Debian'\r\n", "missing_linux", kDebianPackages},
        {"fedora", "NAME=\"Fedora Linux\"\nID=fedora\n", "missing_linux_manual", Velto::Speech::kManualVoiceGuide},
        {"arch", "NAME=\"Arch Linux\"\nID=arch\n", "missing_linux_manual", Velto::Speech::kManualVoiceGuide},
        {"a debian word elsewhere", "NAME=debian\nID=opensuse-tumbleweed\nID_LIKE=\"opensuse suse\"\n", "missing_linux_manual",
         Velto::Speech::kManualVoiceGuide},
        {"unreadable release file", "", "missing_linux_manual", Velto::Speech::kManualVoiceGuide},
    };
    for (const auto& c : cases) {
        // Both reasons must lead to the same advice, so each release text is tried with each of
        // them.
        for (const char* reason : {"no-japanese-voice", "no-speech-service"}) {
            const auto setup = platformVoiceSetup("linux", reason, c.osRelease);
            EXPECT_EQ(setup.status, c.status) << c.name << " / " << reason;
            EXPECT_EQ(setup.detail, c.detail) << c.name << " / " << reason;
            // Installing is Windows-only: nothing is offered to run here.
            EXPECT_TRUE(setup.action.empty()) << c.name;
        }
    }
}

TEST(VoiceSetup, ReadyAndOtherSystems) {
    // An empty reason means nothing is missing, so even fedora, which gets the manual guide above,
    // is ready and has no detail.
    const auto ready = platformVoiceSetup("linux", "", "ID=fedora\n");
    EXPECT_EQ(ready.status, "ready");
    EXPECT_TRUE(ready.detail.empty());
    EXPECT_TRUE(ready.action.empty());
    const auto mac = platformVoiceSetup("macos", "no-japanese-voice", "");
    EXPECT_EQ(mac.status, "missing_macos");
    EXPECT_TRUE(mac.action.empty());
    EXPECT_EQ(Velto::Speech::japaneseVoiceSetup().status, "unknown");
    EXPECT_EQ(Velto::Speech::runJapaneseVoiceSetup(), "unsupported");
}

TEST(VoiceSetup, DistributionIdsComeFromIdThenIdLike) {
    // ID stands after ID_LIKE in this text yet its value comes first in the result, and VERSION_ID
    // must not be taken for ID.
    EXPECT_EQ(Velto::Speech::distributionIds("ID_LIKE=\"ubuntu debian\"\nID=pop\nVERSION_ID=22.04\n"),
              (std::vector<std::string>{"pop", "ubuntu", "debian"}));
    // rhel is named by both keys but listed once, at its first place.
    EXPECT_EQ(Velto::Speech::distributionIds("# comment\nID=\"rhel\"\nID_LIKE=\"fedora rhel\"\n"),
              (std::vector<std::string>{"rhel", "fedora"}));
    EXPECT_TRUE(Velto::Speech::distributionIds("garbage without equals\n").empty());
}

} // namespace
