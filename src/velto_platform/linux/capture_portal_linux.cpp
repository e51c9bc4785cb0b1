// Screen capture on a Wayland desktop: a non-interactive Screenshot request to the desktop portal,
// the PNG it writes read and deleted at once, and the dragged rectangle cut out of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <fmt/format.h>
#include <stb_image.h>

#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/portal_linux.h"

namespace Velto::Platform::ScreenCapture::Linux {
namespace {

// A desktop that asks the user first waits for the click; past this the request is given up.
constexpr auto kAnswerLimit = std::chrono::seconds(60);

std::vector<std::uint8_t> readAndDelete(const std::string& path) {
    // Ours alone before it is read; the screenshot holds the whole desktop: it must not stay.
    ::chmod(path.c_str(), 0600);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    Portal::deleteScreenshot(path);
    return bytes;
}

// The PNG as B, G, R and a spare byte per pixel; empty when it cannot be read.
Image decodePng(const std::vector<std::uint8_t>& bytes) {
    Image picture;
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (rgba == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.stride = 4 * width;
    picture.pixels.resize(static_cast<std::size_t>(picture.stride) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i + 0] = rgba[i + 2];
        picture.pixels[i + 1] = rgba[i + 1];
        picture.pixels[i + 2] = rgba[i + 0];
        picture.pixels[i + 3] = 0;
    }
    stbi_image_free(rgba);
    return picture;
}

} // namespace

Image cropToRect(const Image& picture, const Rect& rect, int screenWidth, int screenHeight) {
    Image out;
    if (rect.width < 1 || rect.height < 1 || picture.empty()) return out;
    out.width = rect.width;
    out.height = rect.height;
    out.stride = 4 * rect.width;
    out.pixels.assign(static_cast<std::size_t>(out.stride) * rect.height, 0);
    out.x = rect.x;
    out.y = rect.y;
    const double fx = screenWidth > 0 ? static_cast<double>(picture.width) / screenWidth : 1.0;
    const double fy = screenHeight > 0 ? static_cast<double>(picture.height) / screenHeight : 1.0;
    // Each of our pixels is the mean of the picture's pixels under it (one of them at scale 1).
    for (int row = 0; row < rect.height; ++row) {
        const int y0 = static_cast<int>(std::floor((rect.y + row) * fy));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::floor((rect.y + row + 1) * fy)));
        for (int col = 0; col < rect.width; ++col) {
            const int x0 = static_cast<int>(std::floor((rect.x + col) * fx));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::floor((rect.x + col + 1) * fx)));
            unsigned sum[3] = {0, 0, 0};
            unsigned count = 0;
            for (int y = std::max(y0, 0); y < std::min(y1, picture.height); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, picture.width); ++x) {
                    const std::uint8_t* p = picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride + 4 * x;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++count;
                }
            if (count == 0) continue;
            std::uint8_t* d = out.pixels.data() + static_cast<std::size_t>(row) * out.stride + 4 * col;
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

bool allBlack(const Image& image) {
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        if (image.pixels[i] != 0 || image.pixels[i + 1] != 0 || image.pixels[i + 2] != 0) return false;
    return true;
}

Image grabThroughPortal(const Rect& rect, const PortalWait& wait, PortalOutcome& outcome, std::string& why) {
    outcome = PortalOutcome::Failed;
    if (rect.width < 1 || rect.height < 1) {
        why = "an empty area was asked for";
        return {};
    }
    const Portal::Answer answer = Portal::screenshot({wait.asking, wait.abandoned, kAnswerLimit});
    if (answer.abandoned) {
        why = answer.error;
        return {};
    }
    if (answer.code < 0 && answer.asked) {
        // The portal is there and was asking: its question (GNOME's stays on the screen after the
        // request is closed) is what the learner has left to do, not an installation.
        outcome = PortalOutcome::Denied;
        why = fmt::format("the desktop asked whether to share the screen, and {}. Answer its question if it still "
                          "shows, then capture again",
                          answer.error);
        return {};
    }
    if (answer.code < 0) {
        // A portal that went away shares no screen either: the learner is told what to start.
        outcome = PortalOutcome::Denied;
        why = fmt::format("the desktop's screenshot portal did not answer ({}). Check that xdg-desktop-portal and "
                          "the desktop's own portal are installed and running, then capture again",
                          answer.error);
        return {};
    }
    const std::string path = Portal::fileOfUri(answer.uri);
    // A file the desktop wrote is deleted whatever its answer was.
    const std::vector<std::uint8_t> bytes = path.empty() ? std::vector<std::uint8_t>{} : readAndDelete(path);
    if (answer.code != 0) {
        outcome = PortalOutcome::Denied;
        // 1 says "cancelled", but a request that asks nobody is cancelled by nobody: KDE's portal
        // answers 1 when it could not take the picture.
        why = answer.code == 1 ? "the desktop ended the screenshot request without taking one"
                               : "the desktop declined the screenshot";
        return {};
    }
    if (path.empty()) {
        why = fmt::format("the screenshot portal gave an address that is no local file: \"{}\"", answer.uri);
        return {};
    }
    const Image picture = decodePng(bytes);
    if (picture.empty()) {
        why = fmt::format("the screenshot {} could not be read as PNG", path);
        return {};
    }
    int screenWidth = picture.width, screenHeight = picture.height;
    rootSize(screenWidth, screenHeight);
    outcome = PortalOutcome::Granted;
    return cropToRect(picture, rect, screenWidth, screenHeight);
}

} // namespace Velto::Platform::ScreenCapture::Linux
