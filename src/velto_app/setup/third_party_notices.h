#pragma once
// The third-party parts Veltoscope is built with and works with, read from the notices file that
// is built into the program: the licence screens list exactly its rows.
#include <string>
#include <string_view>
#include <vector>

namespace ThirdParty {

struct Notice {
    std::string group; // the section heading: "Data" or "Libraries"
    std::string part;
    std::string licence;
    std::string copyright;
    std::string source;
    std::vector<std::string> build; // link names of a library, files of a data set
};

// The rows of every table in a notices text, under the heading ("## ...") they stand in.
std::vector<Notice> parseNotices(std::string_view text);

// The rows of the built-in notices file.
const std::vector<Notice>& notices();

// The rows of one group, in the file's order.
std::vector<Notice> noticesOf(const std::string& group);

} // namespace ThirdParty
