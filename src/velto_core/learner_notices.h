#pragma once
// Problems the learner has to hear about (a settings file set aside, a damaged word list
// rebuilt), not only the log. The core posts them from any thread; each program takes them
// where it talks to the learner: the app on its interface thread, the console tool on stderr.
#include <string>
#include <vector>

namespace LearnerNotices {

struct Notice {
    std::string kind;    // what happened, also the interface text's name ("settings_set_aside")
    std::string detail;  // file names and reasons, in English
    std::string english; // the whole notice in English, for the console and the log
};

void post(Notice notice);
// The notices posted since the last call, oldest first.
std::vector<Notice> take();

} // namespace LearnerNotices
