#pragma once
// Tesseract, when installed, run as a user would run it on a saved image.
#include <string>

namespace BenchOcr {

struct TesseractRead {
    bool ran = false;
    std::string text;
    double ms = 0.0; // the whole process, start-up and model loading included
    double cpuMs = 0.0; // the CPU time its processes took, user and system
    bool timedOut = false; // stopped after kTesseractSeconds: counted as nothing read
};

constexpr int kTesseractSeconds = 90;

bool tesseractInstalled();
// language "jpn" or "jpn_vert"; psm the page segmentation mode.
TesseractRead runTesseract(const std::string& png, const std::string& language, int psm, int threads);

} // namespace BenchOcr
