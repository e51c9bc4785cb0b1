#pragma once
// What the capture road's sessions watch: the word boxes on the screen, seen from outside, and
// the program's own figures per stage, from its log.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../support/app_session.h"

namespace AppBench {

// A band of the screen through the middle of the page's first line.
inline std::vector<char> firstLineBand(::Display* d, const Page& page) {
    const int y = kPageY + page.darkBand() + kLineHeight / 2 + kPixelSize / 3;
    XImage* image = XGetImage(d, DefaultRootWindow(d), kPageX, y, kPageWidth, 2, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<char> bytes(image->data, image->data + static_cast<std::size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
}

// Seen from outside: the program's popup window is mapped and the page's first line no longer
// shows as it was (the boxes are drawn over it). Polled every millisecond.
inline bool waitForBoxesOnScreen(::Display* d, const Page& shown, const std::vector<char>& page,
                          std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    Window popups = 0;
    while (Clock::now() < until) {
        if (popups == 0) popups = findTopLevel(d, "Veltoscope popups");
        XWindowAttributes attributes{};
        if (popups != 0 && XGetWindowAttributes(d, popups, &attributes) != 0 && attributes.map_state == IsViewable &&
            firstLineBand(d, shown) != page)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The newest "Capture road:" line's stages, and the engine's own detection and recognition times.
inline std::map<std::string, double> stagesFromLog(const std::string& log, std::size_t from) {
    std::map<std::string, double> out;
    const std::string tail = log.substr(std::min(from, log.size()));
    std::smatch m;
    const std::regex road("Capture road: (unmap [^\\n]*ms in all)");
    if (std::regex_search(tail, m, road)) {
        const std::string line = m[1];
        const std::regex stage("([a-z ]+) ([0-9.]+) ms");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), stage); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            while (!name.empty() && (name.front() == ' ' || name.front() == ';')) name.erase(0, 1);
            if (name == "ms in all" || name.empty()) continue;
            out[name] = std::stod((*it)[2]);
        }
        const std::regex total("([0-9.]+) ms in all");
        if (std::regex_search(line, m, total)) out["road in all"] = std::stod(m[1]);
    }
    if (std::regex_search(tail, m, std::regex("Capture road: unmap [^\\n]*ms in all, (\\d+) page faults")))
        out["page faults"] = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex("PaddleOCR detection: \\d+ boxes in ([0-9.]+)ms")))
        out["engine: detection"] = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex("PaddleOCR recognition: \\d+ texts in ([0-9.]+)ms")))
        out["engine: recognition"] = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex("first lookups \\((\\d+)\\) done ([0-9.]+) ms after the release")))
        out["first lookups done"] = std::stod(m[2]);
    return out;
}

} // namespace AppBench
