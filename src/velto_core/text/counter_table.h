#pragma once
// The table of counters (counter_table.cpp): one row a counter, its columns described there.
#include <vector>

namespace CounterReading::detail {

struct CounterRow {
    const char* writing;
    const char* reading;
    const char* geminates;
    const char* geminated;
    const char* afterN;
    const char* afterYon;
    const char* digits;
    const char* whole;
    const char* ending;
    const char* dates;
};

const std::vector<CounterRow>& counterTable();

} // namespace CounterReading::detail
