#pragma once
// The text form of a step record: one line of eight TAB-separated fields, appended to
// "tour_record.txt" beside the user database.
#include "velto_app/tour/tour_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tour {

std::string formatRecord(const StepRecord& record);
// Nothing when the line (given without its line end) is not well formed.
std::optional<StepRecord> parseRecord(std::string_view line);

// "tour_record.txt" in the folder of the user database.
std::string recordFilePath();
// Appends each record as a line ended by LF alone; false when the file cannot be written.
bool appendRecords(const std::string& path, const std::vector<StepRecord>& records);

} // namespace Tour
