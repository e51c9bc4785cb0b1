#pragma once
// The small marks of a run of Latin inside a Japanese line, as its picture shows them. The
// recogniser weighs an address's dots, colons and slashes beside Japanese text it is surer of,
// and drops them ("example.cojp", "9 30", "https//") or reads a slash as the thin letter it is
// drawn like ("/etc/app" as "Jetcjapp"). The ink says otherwise: a dot is a small blob on the
// Latin's baseline with nothing above it, a colon two of them stacked, a slash a stroke that
// leans to the right all along its height, which l, j, f and 1 do not. Where the picture holds
// such a mark between two Latin characters and the reading has none there, the mark is put in;
// where the reading has a letter alike in its place and no other ink stands there, the letter
// becomes the mark. Japanese characters and the marks between them are never changed.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::LatinMarks {

// A mark the picture shows, and the column its ink centres on.
struct Mark {
    char32_t code = 0; // '.', ':' or '/'
    double centre = 0.0;
};

// The marks in columns [from, to) of `line`, judged against the Latin letters there: their
// baseline, and the line's text height as the em.
std::vector<Mark> marksIn(const cv::Mat& line, int from, int to);

// `read` (`scores` the recogniser's for `line`) with the marks its Latin runs lost or read as
// letters put back; what was put in comes with an empty list of choices.
void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters);

} // namespace Velto::OCR::LatinMarks
