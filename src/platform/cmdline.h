// Options on the programs' command lines. Words that do not begin with '-' (and every
// argument after "--") are kept, in order, for the programs' own word handling; "-"
// alone is a word too.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uitext.h"

namespace qd {

struct ParsedArgs {
    bool Help = false;    // --help
    bool Version = false; // --version
    // Options given, by name without the dashes: a flag maps to "", an option with a
    // value to its value ("--job NAME" or "--job=NAME").
    std::map<std::string, std::string> Options;
    std::vector<std::string> Words;
    // Not empty when the command line is wrong: the short message to print, in its
    // source language (Error) and for the user's language (ErrorUi).
    std::string Error;
    UiText ErrorUi;

    bool Has(const std::string& name) const { return Options.count(name) != 0; }
};

// Parses args (the program's own name excluded). --help and --version are always known;
// flags and valued name the program's other options, without the dashes. An unknown
// option, a flag given a value, a valued option without one, or an option given twice
// sets Error.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
                     const std::set<std::string>& valued);

// What a program does first with its parsed command line: a wrong one prints
// "<program>: <error>" and the usage to stderr and answers 2; --help prints the usage,
// --version "<program> <version>", to stdout and answers 0. Otherwise nullopt: the
// program goes on.
std::optional<int> AnswerStandardOptions(const ParsedArgs& parsed, const char* program,
                                         const char* usage, const char* version);
// The same in the user's language: `usage` is translated already, and `translate` puts
// the error into the user's language.
std::optional<int>
AnswerStandardOptions(const ParsedArgs& parsed, const char* program, const std::string& usage,
                      const char* version,
                      const std::function<std::string(const UiText&)>& translate);

} // namespace qd
