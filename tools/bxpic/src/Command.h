// What every command is made of: a name, a one-line summary for the overview,
// and a definition that gives its subcommand its help, files and options and
// returns what runs it once the command line is parsed. Each command lives in
// its own file under commands/, its help text beside its body; Commands.cpp
// holds the one list of them.
#ifndef BXPIC_COMMAND_H
#define BXPIC_COMMAND_H

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace bxpic {

using Runner = std::function<void()>;

struct Command
{
    const char* name;
    const char* summary;
    Runner (*define)(CLI::App& sub);
};

// Every command, in the order of the overview.
const std::vector<Command>& Commands();

// The whole command line: the overview, each command as a subcommand.
// runners receives, for each command, what runs it.
void DefineCommandLine(CLI::App& app, std::vector<std::pair<CLI::App*, Runner>>* runners);

// Options whose values go through the strict parsers of Values.h when the
// line is parsed: a malformed or out-of-range value is a UsageError naming the
// option. The value keeps what it holds when the option is not given.
CLI::Option* AddReal(CLI::App& app, const std::string& name, double* value, double lo, double hi,
                     const std::string& help, const std::string& type = "X");
CLI::Option* AddInteger(CLI::App& app, const std::string& name, int* value, int lo, int hi, const std::string& help,
                        const std::string& type = "N");
// A text option checked later (against the pictures, say); it stays empty
// when not given.
CLI::Option* AddText(CLI::App& app, const std::string& name, std::string* value, const std::string& help,
                     const std::string& type);

// The whole --help text of a command: its usage lines and explanation, then
// its examples.
void SetHelp(CLI::App& app, const std::string& text, const char* examples);

// --quality for commands that write pictures.
void AddQuality(CLI::App& app, int* quality);

}  // namespace bxpic

#endif  // BXPIC_COMMAND_H
