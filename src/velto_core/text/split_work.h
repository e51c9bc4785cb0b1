#pragma once
// What word splitting did on this thread, counted for tests that show its work grows in step
// with the text however it is made up (a long run of digits, of 一, of one kana).
#include <cstddef>

namespace SplitWork {

struct Counts {
    std::size_t numberScanSteps = 0;   // morphemes the scans for a number and its counter looked at
    std::size_t longestParse = 0;      // bytes of the longest text handed to MeCab at once, whose
                                       // work grows with that length times the run it groups
};

// This thread's counts; a test sets them to {} before the work it counts.
Counts& thisThread();

} // namespace SplitWork
