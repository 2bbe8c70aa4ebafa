#pragma once
// What every tool's main() does with its options struct: parse the
// switches, print the usage to standard error after a bad one (exit status
// 2) or to standard output for --help (status 0). Each tool's options
// struct has parse(argc, argv), returning false after a line on standard
// error naming what was wrong, and a help flag.
#include <cstdio>
#include <string>
#include <vector>

// -1 when the tool should run; else the status to exit with.
template <class Options>
int readToolOptions(Options& options, int argc, char** argv, void (*usage)(FILE* out)) {
    if (!options.parse(argc, argv)) {
        usage(stderr);
        return 2;
    }
    if (options.help) {
        usage(stdout);
        return 0;
    }
    return -1;
}

// The package and the document a tool reads, from its two arguments; false,
// with a line on standard error, for any other count.
inline bool takePackageAndDocument(const char* tool, const std::vector<std::string>& arguments, std::string& package,
                                   std::string& document) {
    if (arguments.size() != 2) {
        std::fprintf(stderr, "%s: a package and a document are needed\n", tool);
        return false;
    }
    package = arguments[0];
    document = arguments[1];
    return true;
}
