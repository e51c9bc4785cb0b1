// Figures for the way from a capture to word boxes on a Wayland desktop: velto_app on the tests'
// headless sway bench (XWayland, the screenshot portal of wlroots, a terminal showing Japanese),
// captures made as a desktop shortcut makes them ("velto_app --capture") and a drag over the
// terminal's line. For each capture: the time from the release of the drag to the word-box
// window on the screen, seen from outside, and the program's own figures for the grab and the
// whole road (its "Capture road" line).
//
//   bench_wayland_road [--rounds N] [--logs DIR] --database DIR label=path/to/velto_app[,NAME=value...] ...
//
// Several programs (the previous build and this one) run in turns, round after round, so that
// the noise of a shared machine falls on all of them alike; the figures are medians.
#include <map>
#include <regex>

#include "../support/app_session.h"
#include "../support/bench_help.h"
#include "velto_app/shell/program/wayland_bench_helpers.h"

namespace ShellTest {
// What the bench's helpers wait with (the tests have their own).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}
} // namespace ShellTest

using namespace AppBench;

namespace {

constexpr int kCaptures = 10;

struct Capture {
    double seenMs = -1;                     // release to the word-box window on the screen
    std::map<std::string, double> stages;   // the program's own figures
};

std::map<std::string, double> stagesFromLog(const std::string& log, std::size_t from) {
    std::map<std::string, double> out;
    const std::string tail = log.substr(std::min(from, log.size()));
    std::smatch m;
    if (std::regex_search(tail, m, std::regex("Capture road: unmap ([0-9.]+) ms, grab ([0-9.]+) ms")))
        out["unmap + grab"] = std::stod(m[1]) + std::stod(m[2]);
    if (std::regex_search(tail, m, std::regex("([0-9.]+) ms in all"))) out["road in all"] = std::stod(m[1]);
    return out;
}

std::vector<Capture> runSession(const Program& program, const fs::path& database, ::Display* d,
                                const std::vector<std::string>& desktop, const fs::path& keepLogAs, std::string& why) {
    std::vector<Capture> captures;
    Run run(program.path, database);
    if (!keepLogAs.empty()) run.keepLogAs(keepLogAs);
    std::vector<std::string> env = desktop;
    env.insert(env.end(), program.env.begin(), program.env.end());
    run.start(env);
    if (!run.waitForCount("Entering main loop...", 1, 60s) || !run.waitForCount("OCRManager: engine ready", 1, 120s) ||
        !run.waitForCount("models primed for capture sizes", 1, 120s)) {
        why = "the program did not become ready";
        return captures;
    }
    std::this_thread::sleep_for(3s);
    for (int i = 0; i < kCaptures; ++i) {
        const std::size_t requested = run.count("OCR requested");
        const std::size_t shown = run.count("popup(s) on screen");
        const std::size_t logAt = run.log().size();
        run.tell({"--capture"});
        const auto asked = Clock::now();
        bool up = false;
        while (!up && Clock::now() - asked < 20s) {
            up = run.count("OCR requested") > requested && captureOverlayUp(d);
            if (!up) std::this_thread::sleep_for(1ms);
        }
        if (!up) {
            why = "the capture overlay did not come up";
            return captures;
        }
        // The previous capture's boxes go as the overlay comes.
        for (int wait = 0; wait < 2000 && findTopLevel(d, "Veltoscope popups") != 0; ++wait)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(300ms);
        const auto released = drag(d, 4, 4, 560, 110);
        Capture c;
        bool seen = false;
        while (!seen && Clock::now() - released < 30s) {
            const Window popups = findTopLevel(d, "Veltoscope popups");
            seen = popups != 0;
            if (!seen) std::this_thread::sleep_for(1ms);
        }
        const auto seenAt = Clock::now();
        if (!seen || !run.waitForCount("popup(s) on screen", shown + 1, 30s)) {
            const std::string log = run.log();
            why = "no word boxes after capture " + std::to_string(i + 1) + "; the log ends:\n" +
                  log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            return captures;
        }
        c.seenMs = msBetween(released, seenAt);
        run.waitForCount("Capture road: unmap", run.count("Capture road: unmap") + 1, 3s);
        std::this_thread::sleep_for(1200ms);   // the stage lines after it reach the log
        c.stages = stagesFromLog(run.log(), logAt);
        captures.push_back(c);
    }
    return captures;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_wayland_road [--rounds N] [--logs DIR] --database DIR LABEL=VELTO_APP[,NAME=value...] ...\n"
    "  From a capture's release to word boxes on a headless sway desktop (the capture asked for by\n"
    "  --capture, the picture from the desktop portal): the time until the word boxes are on screen,\n"
    "  and the program's own times per stage, medians of 10 captures a round. Several programs in\n"
    "  turns.\n"
    "  --rounds N      rounds (3)\n"
    "  --logs DIR      keep each run's log as DIR/LABEL-ROUND.txt\n"
    "  --database DIR  a folder holding corpus.db3 (and what is stored beside it), e.g. build/bin/db\n"
    "  LABEL=PATH      a velto_app to measure; NAME=value after it adds to its environment\n";

int main(int argc, char** argv) {
    Arguments args;
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    if (!readArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ShellTest::WaylandBench bench;
    std::string why;
    if (!bench.start("日本語を読む", why)) {
        std::printf("no headless Wayland desktop (%s): nothing measured\n", why.c_str());
        return 0;
    }
    ::Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::printf("XWayland refused a connection: nothing measured\n");
        return 0;
    }
    XSetErrorHandler(&ignoreXErrors);

    std::map<std::string, std::vector<Capture>> all;
    for (int r = 0; r < args.rounds; ++r)
        for (const Program& program : args.programs) {
            std::string failure;
            const fs::path keepLogAs = keptLog(args, program.label + "-" + std::to_string(r + 1));
            std::vector<Capture> captures = runSession(program, args.database, d, bench.environment(), keepLogAs, failure);
            std::printf("round %d, %s: %s\n", r + 1, program.label.c_str(),
                        failure.empty() ? "done" : failure.c_str());
            std::fflush(stdout);
            auto& into = all[program.label];
            into.insert(into.end(), captures.begin(), captures.end());
        }

    std::printf("\nMedians over %d round(s) of %d captures on the sway bench (ms)\n%-32s", args.rounds, kCaptures, "");
    for (const Program& program : args.programs) std::printf("%14s", program.label.c_str());
    std::printf("\n");
    for (const std::string row : {"release to boxes seen", "unmap + grab", "road in all", "captures"}) {
        std::printf("  %-30s", row.c_str());
        for (const Program& program : args.programs) {
            std::vector<double> v;
            for (const Capture& c : all[program.label]) {
                if (row == "release to boxes seen") v.push_back(c.seenMs);
                else if (auto it = c.stages.find(row); it != c.stages.end()) v.push_back(it->second);
            }
            if (row == "captures") std::printf("%14zu", all[program.label].size());
            else if (v.empty()) std::printf("%14s", "-");
            else std::printf("%14.1f", median(v));
        }
        std::printf("\n");
    }
    XCloseDisplay(d);
    return 0;
}
