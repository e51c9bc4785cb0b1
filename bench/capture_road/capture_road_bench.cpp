// Figures for the way from a capture to word boxes in the running program: velto_app under a
// private Xvfb, pages of 3 and of 8 Japanese lines drawn by FreeType (and the 3 lines again
// between two bands of a dark desktop), and captures made as a user makes them (Ctrl+Alt+X, a
// drag). For each capture: the time from the release of the drag to the boxes being on the
// screen as seen from outside, the program's own times per stage (when it logs them), the
// program's CPU time for it and its resident memory; also the memory when idle, and what the
// memory after the last capture is made of (memory_parts.h).
//
//   bench_capture_road [--rounds N] [--logs DIR] [--screen WxH] [--eight-lines] --database DIR label=path/to/velto_app[,NAME=value...] ...
//
// --eight-lines makes every capture one of the page of 8 lines (the memory held after ten
// captures of the largest page, rather than after a mix of pages).
// --screen runs the huge-screen rounds instead (see huge_screen.h): a screen of that size, the
// time from the hotkey to the overlay, and the memory held after a capture of the whole screen.
// --logs keeps each run's log as DIR/<label>-<round>.txt (the runs' homes are removed), and the
// program's memory map (/proc/PID/smaps) when idle and after its last capture as
// DIR/<label>-<round>-idle.smaps and DIR/<label>-<round>.smaps. NAME=value
// after a program's path adds to its environment (GLIBC_TUNABLES=glibc.malloc.arena_max=2, say).
//
// Several programs (the previous build and this one) run in turns, round after round, so that
// the noise of a shared machine falls on all of them alike; the figures are medians.
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "../support/bench_help.h"
#include "../support/app_session.h"
#include "huge_screen.h"
#include "memory_parts.h"
#include "road_watch.h"

using namespace AppBench;

namespace {

constexpr int kCaptures = 10;
constexpr int kDarkBand = 120;

struct Capture {
    std::string kind;                       // the page: "3 lines", "8 lines", "3 lines, dark border"
    double seenMs = -1;                     // release to the boxes on the screen, from outside
    std::map<std::string, double> stages;   // the program's own figures
    long rssKb = -1;
    double cpuMs = -1;                      // the program's user + system time for the capture
};

struct Session {
    long idleKb = -1;
    std::vector<Capture> captures;
    MemoryParts::Parts lastParts;   // after the last capture
    bool ok = false;
    std::string why;
};

std::string kindOf(const Page& page) {
    return std::to_string(page.lines()) + " lines" + (page.darkBand() > 0 ? ", dark border" : "");
}

// The program's memory map (/proc/PID/smaps): what its resident memory is made of, mapping by
// mapping. Read as a stream: /proc gives its files no size.
std::string memoryMap(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ostringstream map;
    map << in.rdbuf();
    return map.str();
}

// The memory map, kept beside the run's log.
void keepMemoryMap(const std::string& map, const fs::path& keepLogAs, const std::string& ending) {
    if (keepLogAs.empty()) return;
    std::ofstream(keepLogAs.parent_path() / (keepLogAs.stem().string() + ending)) << map;
}

Session runSession(const Program& program, const fs::path& database, ::Display* d, const std::vector<const Page*>& pages,
                   const fs::path& keepLogAs) {
    Session s;
    Run run(program.path, database);
    if (!keepLogAs.empty()) run.keepLogAs(keepLogAs);
    run.start(program.env);
    if (!run.waitForCount("Entering main loop...", 1, 60s) || !run.waitForCount("OCRManager: engine ready", 1, 120s)) {
        s.why = "the program did not become ready";
        return s;
    }
    // The start-up's own warm-up (dictionaries, word index) settles before the idle figure.
    std::this_thread::sleep_for(5s);
    s.idleKb = residentKb(run.pid());
    keepMemoryMap(memoryMap(run.pid()), keepLogAs, "-idle.smaps");
    for (int i = 0; i < kCaptures; ++i) {
        const Page& page = *pages[static_cast<std::size_t>(i) % pages.size()];
        keys(d, {"Escape"});   // any boxes of the previous capture go
        std::this_thread::sleep_for(200ms);
        page.raise();
        const std::size_t requested = run.count("OCR requested");
        const std::size_t shown = run.count("popup(s) on screen");
        const std::size_t logAt = run.log().size();
        const std::vector<char> pageBand = firstLineBand(d, page);
        const double cpuBefore = cpuSeconds(run.pid());
        keys(d, {"Control_L", "Alt_L", "x"});
        if (!run.waitForCount("OCR requested", requested + 1, 10s) || !waitForCaptureOverlay(d, 20s)) {
            s.why = "the hotkey did not open the overlay";
            return s;
        }
        std::this_thread::sleep_for(300ms);
        const auto released = drag(d, kPageX - 10, kPageY - 10, kPageX + kPageWidth + 10, kPageY + page.height() + 10);
        Capture c;
        c.kind = kindOf(page);
        // The moment the learner sees the boxes comes from the screen.
        const bool seen = waitForBoxesOnScreen(d, page, pageBand, 30s);
        const auto seenAt = Clock::now();
        if (!seen || !run.waitForCount("popup(s) on screen", shown + 1, 30s)) {
            const std::string log = run.log();
            s.why = "no word boxes after capture " + std::to_string(i + 1) + "; the log ends:\n" +
                    log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            return s;
        }
        c.seenMs = msBetween(released, seenAt);
        // The stages' line follows the first frame; the lookups run after it.
        run.waitForCount("Capture road: first lookups", run.count("Capture road: first lookups") + 1, 3s);
        std::this_thread::sleep_for(300ms);
        c.stages = stagesFromLog(run.log(), logAt);
        if (auto done = c.stages.find("first lookups done"), road = c.stages.find("road in all");
            done != c.stages.end() && road != c.stages.end())
            c.stages["lookups done after the boxes"] = done->second - road->second;
        c.rssKb = residentKb(run.pid());
        c.cpuMs = 1000.0 * (cpuSeconds(run.pid()) - cpuBefore);
        s.captures.push_back(c);
    }
    const std::string map = memoryMap(run.pid());
    keepMemoryMap(map, keepLogAs, ".smaps");
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/" + std::to_string(run.pid()) + "/exe", ec);
    std::istringstream mapStream(map);
    s.lastParts = MemoryParts::parse(mapStream, executable.string());
    s.ok = true;
    return s;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_capture_road [--rounds N] [--logs DIR] [--screen WxH] [--eight-lines] --database DIR LABEL=VELTO_APP[,NAME=value...] ...\n"
    "  From a capture's release to word boxes in the running velto_app under a private Xvfb (pages\n"
    "  of 3 and 8 lines, and 3 lines between dark bands): the time seen from outside, the program's\n"
    "  own times per stage, its CPU time and resident memory; also the memory when idle, and what\n"
    "  the memory after the last capture is made of. Several programs in turns, medians over the\n"
    "  rounds.\n"
    "  --rounds N      rounds (3)\n"
    "  --logs DIR      keep each run's log as DIR/LABEL-ROUND.txt, its memory maps when idle\n"
    "                  and after the last capture as DIR/LABEL-ROUND-idle.smaps and .smaps\n"
    "  --screen WxH    on a screen of that size (7680x4320, say): from the hotkey to the overlay\n"
    "                  seen, and resident memory before and after captures of a region and of\n"
    "                  the whole screen, and once their boxes are closed\n"
    "  --eight-lines   every capture of the page of 8 lines, not the three pages in turn\n"
    "  --database DIR  a folder holding corpus.db3 (and what is stored beside it), e.g. build/bin/db\n"
    "  LABEL=PATH      a velto_app to measure; NAME=value after it adds to its environment\n"
    "                  (GLIBC_TUNABLES=glibc.malloc.arena_max=2, say)\n";

int main(int argc, char** argv) {
    Arguments args;
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    if (!readArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--screen") return HugeScreenBench::run(args, argv[i + 1]);
    ::Display* d = openPrivateDisplay();
    if (d == nullptr) return 0;
    const Page eight(d, 8);
    const Page three(d, 3);
    const Page bordered(d, 3, kDarkBand);
    bool eightOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--eight-lines") eightOnly = true;
    const std::vector<const Page*> pages =
        eightOnly ? std::vector<const Page*>{&eight} : std::vector<const Page*>{&three, &eight, &bordered};

    std::map<std::string, std::vector<Session>> sessions;
    for (int r = 0; r < args.rounds; ++r)
        for (const Program& program : args.programs) {
            const fs::path keepLogAs = keptLog(args, program.label + "-" + std::to_string(r + 1));
            Session s = runSession(program, args.database, d, pages, keepLogAs);
            std::printf("round %d, %s: %s\n", r + 1, program.label.c_str(), s.ok ? "done" : s.why.c_str());
            std::fflush(stdout);
            sessions[program.label].push_back(std::move(s));
        }

    std::printf("\nMedians over %d round(s) of %d captures, %s;\n"
                "each round's first capture is left out here (it is shown below).\n",
                args.rounds, kCaptures,
                eightOnly ? "all of 8 lines" : "taking turns: 3 lines, 8 lines, 3 lines with a dark border");
    const std::vector<std::string> rows = {"release to boxes seen", "unmap", "grab", "conversion", "engine: detection",
                                           "engine: recognition", "recognition", "splitting", "boxes", "first frame",
                                           "waiting", "road in all", "page faults", "first lookups done",
                                           "lookups done after the boxes", "program CPU for the capture"};
    for (const Page* page : pages) {
        const std::string kind = kindOf(*page);
        std::printf("\n%-40s", (kind + " (ms)").c_str());
        for (const Program& program : args.programs) std::printf("%14s", program.label.c_str());
        std::printf("\n");
        for (const std::string& row : rows) {
            std::printf("  %-38s", row.c_str());
            for (const Program& program : args.programs) {
                std::vector<double> v;
                for (const Session& s : sessions[program.label])
                    for (std::size_t i = 1; i < s.captures.size(); ++i) {
                        const Capture& c = s.captures[i];
                        if (c.kind != kind) continue;
                        if (row == "release to boxes seen") v.push_back(c.seenMs);
                        else if (row == "program CPU for the capture") v.push_back(c.cpuMs);
                        else if (auto it = c.stages.find(row); it != c.stages.end()) v.push_back(it->second);
                    }
                if (v.empty()) std::printf("%14s", "-");
                else std::printf("%14.1f", median(v));
            }
            std::printf("\n");
        }
    }
    // The first capture pays for whatever the start-up left to do; the rest should be alike.
    std::printf("\nRelease to boxes seen, capture by capture (ms; %s)\n",
                eightOnly ? "all of 8 lines" : "pages in turn: 3, 8, 3 with a border");
    for (const Program& program : args.programs) {
        std::printf("  %-12s", program.label.c_str());
        for (int i = 0; i < kCaptures; ++i) {
            std::vector<double> v;
            for (const Session& s : sessions[program.label])
                if (static_cast<int>(s.captures.size()) > i) v.push_back(s.captures[i].seenMs);
            if (v.empty()) std::printf("%8s", "-");
            else std::printf("%8.0f", median(v));
        }
        std::printf("\n");
    }

    std::printf("\nProgram CPU, capture by capture (ms)\n");
    for (const Program& program : args.programs) {
        std::printf("  %-12s", program.label.c_str());
        for (int i = 0; i < kCaptures; ++i) {
            std::vector<double> v;
            for (const Session& s : sessions[program.label])
                if (static_cast<int>(s.captures.size()) > i) v.push_back(s.captures[i].cpuMs);
            if (v.empty()) std::printf("%8s", "-");
            else std::printf("%8.0f", median(v));
        }
        std::printf("\n");
    }
    // The first capture is a 3-line page: it is set against the other 3-line pages of its rounds.
    std::printf("\nFirst capture against the later 3-line pages (medians)   seen ms  later ms  ratio   CPU ms  later ms  ratio\n");
    for (const Program& program : args.programs) {
        std::vector<double> firstSeen, laterSeen, firstCpu, laterCpu;
        for (const Session& s : sessions[program.label])
            for (std::size_t i = 0; i < s.captures.size(); ++i) {
                const Capture& c = s.captures[i];
                if (c.kind != kindOf(three)) continue;
                (i == 0 ? firstSeen : laterSeen).push_back(c.seenMs);
                (i == 0 ? firstCpu : laterCpu).push_back(c.cpuMs);
            }
        if (firstSeen.empty() || laterSeen.empty()) continue;
        const double fs = median(firstSeen), ls = median(laterSeen), fc = median(firstCpu), lc = median(laterCpu);
        std::printf("  %-54s%9.1f%10.1f%7.2f%9.1f%10.1f%7.2f\n", program.label.c_str(), fs, ls, fs / ls, fc, lc,
                    lc > 0 ? fc / lc : 0.0);
    }

    std::printf("\nResident memory (MB)%*s", 20, "");
    for (const Program& program : args.programs) std::printf("%14s", program.label.c_str());
    std::printf("\n");
    std::vector<std::pair<std::string, int>> memoryRows = {{"idle", -1}};
    for (int i = 0; i < kCaptures; ++i) memoryRows.emplace_back("after capture " + std::to_string(i + 1), i);
    for (const auto& [name, index] : memoryRows) {
        std::printf("  %-38s", name.c_str());
        for (const Program& program : args.programs) {
            std::vector<double> v;
            for (const Session& s : sessions[program.label]) {
                if (index < 0 && s.idleKb > 0) v.push_back(s.idleKb / 1024.0);
                if (index >= 0 && static_cast<int>(s.captures.size()) > index && s.captures[index].rssKb > 0)
                    v.push_back(s.captures[index].rssKb / 1024.0);
            }
            if (v.empty()) std::printf("%14s", "-");
            else std::printf("%14.1f", median(v));
        }
        std::printf("\n");
    }

    std::printf("\nResident memory after the last capture, by kind (MB)\n  %-48s", "");
    for (const Program& program : args.programs) std::printf("%14s", program.label.c_str());
    std::printf("\n");
    using Parts = MemoryParts::Parts;
    const std::pair<const char*, long Parts::*> kinds[] = {
        {"anonymous: heap, models' pool, stacks, buffers", &Parts::anonymousKb},
        {"software OpenGL: Mesa and its LLVM", &Parts::softwareGlKb},
        {"other libraries' and the program's code", &Parts::codeKb},
        {"mapped files: dictionaries, fonts", &Parts::filesKb},
    };
    for (const auto& [name, part] : kinds) {
        std::printf("  %-48s", name);
        for (const Program& program : args.programs) {
            std::vector<double> v;
            for (const Session& s : sessions[program.label])
                if (s.lastParts.read) v.push_back(s.lastParts.*part / 1024.0);
            if (v.empty()) std::printf("%14s", "-");
            else std::printf("%14.1f", median(v));
        }
        std::printf("\n");
    }
    XCloseDisplay(d);
    return 0;
}
