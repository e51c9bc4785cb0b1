#pragma once
// Runs the jobs of one recognition pass on a few threads at once: the calling thread works
// too, helped by threads that live from one pass to the next. Starting threads for each pass
// cost every capture their start, their stacks' first pages and, at their end, a flush of
// every core's address cache.
#include <cstddef>
#include <functional>
#include <vector>

namespace Velto::OCR::LineWorkers {

// Calls job(index) once for every index of `order`, taking them in that order, on at most
// `workers` threads. The first exception a job throws stops the jobs not yet started and is
// rethrown here once every thread has finished. Passes may run at once (a capture beside one
// that overran its deadline): a helper busy with one pass leaves the other's jobs to its own
// threads.
void runAll(const std::vector<std::size_t>& order, int workers, const std::function<void(std::size_t)>& job);

} // namespace Velto::OCR::LineWorkers
