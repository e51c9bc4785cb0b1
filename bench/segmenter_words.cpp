// Prints what splitting a line into words costs on the built main database (median, warm).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"

int main() {
    const std::string path = Settings::getMainDatabasePath();
    Search::DictSearch search(path);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", path.c_str());
        return 0;
    }
    const std::string line = "昨日、友達と一緒に駅前の新しいラーメン屋で美味しいラーメンを食べさせられなかったので、残念でした";
    auto start = std::chrono::steady_clock::now();
    std::size_t words = Segmenter::words(line, search).size();
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        start = std::chrono::steady_clock::now();
        words += Segmenter::words(line, search).size();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("Segmenter::words, %zu-character line: %.0f us median warm (goal under 1000); first call with the "
                "word index build %.0f ms\n",
                UnicodeConvert::detail::codePointCount(line), times[times.size() / 2], firstMs);
    std::printf("(checksum %zu)\n", words);
}
