#pragma once
// Runs the jobs of one recognition pass on a few threads at once: the calling thread works
// too, and the others are started for the pass and joined before it returns.
#include <cstddef>
#include <functional>
#include <vector>

namespace Velto::OCR::LineWorkers {

// Calls job(index) once for every index of `order`, taking them in that order, on at most
// `workers` threads. The first exception a job throws stops the jobs not yet started and is
// rethrown here once every thread has finished.
void runAll(const std::vector<std::size_t>& order, int workers, const std::function<void(std::size_t)>& job);

} // namespace Velto::OCR::LineWorkers
