#pragma once
// --help for the bench programs: each says what it measures and which options it takes.
#include <cstdio>
#include <cstring>

namespace BenchHelp {

inline bool isHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

// True when an argument asks for help; the usage text is then printed on the standard output.
inline bool asked(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i)
        if (isHelp(argv[i])) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}

// Refuses an argument the program does not know: says which, and the usage, on the error stream.
inline int refuse(const char* program, const char* argument, const char* usage) {
    std::fprintf(stderr, "%s: unknown argument %s\n\n", program, argument);
    std::fputs(usage, stderr);
    return 2;
}

// For a program that takes no options: 0 after the help, 2 after refusing an argument, -1 to
// go on measuring.
inline int noOptions(int argc, char** argv, const char* usage) {
    if (asked(argc, argv, usage)) return 0;
    if (argc > 1) return refuse(argv[0], argv[1], usage);
    return -1;
}

} // namespace BenchHelp
