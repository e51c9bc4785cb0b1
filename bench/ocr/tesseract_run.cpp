#include "tesseract_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>

namespace BenchOcr {

namespace {

// The CPU time of the children waited for so far (a child's own waited-for children included).
double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

bool tesseractInstalled() { return std::system("tesseract --version >/dev/null 2>&1") == 0; }

TesseractRead runTesseract(const std::string& png, const std::string& language, int psm, int threads) {
    TesseractRead out;
    // OMP_THREAD_LIMIT is Tesseract's own thread cap; passive waiting, since its threads spinning
    // for work took it 5-15 times longer on a busy machine.
    // A few column captures keep Tesseract busy for many minutes; past the limit it has read nothing.
    const std::string command = "OMP_WAIT_POLICY=PASSIVE OMP_THREAD_LIMIT=" + std::to_string(threads) + " timeout " +
                                std::to_string(kTesseractSeconds) + " tesseract '" + png + "' - -l " + language +
                                " --psm " + std::to_string(psm) + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = childrenCpuMs();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.ran = status == 0;
    out.timedOut = WIFEXITED(status) && WEXITSTATUS(status) == 124;
    if (out.timedOut) out.text.clear();
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    out.cpuMs = childrenCpuMs() - cpuBefore;
    return out;
}

} // namespace BenchOcr
