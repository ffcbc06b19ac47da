// bxpic: the command-line host of the bxpicbuf library.
#include "Commands.h"
#include "OutputFile.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <new>

namespace {

void PrintOverview(std::ostream& out)
{
    out << "usage: bxpic COMMAND [ARGS] [--help]\n\n"
           "Reads PNG pictures, runs the bxpicbuf library on them and writes PNG.\n\ncommands:\n";
    for (const bxpic::Command& c : bxpic::Commands()) {
        std::string name = c.name;
        name.resize(12, ' ');
        out << "  " << name << c.summary << '\n';
    }
    out << "\nStart with:  bxpic demo out/gallery\n"
           "Each command explains itself:  bxpic transform --help\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintOverview(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintOverview(std::cout);
        return 0;
    }
    const bxpic::Command* command = nullptr;
    for (const bxpic::Command& c : bxpic::Commands())
        if (name == c.name)
            command = &c;
    if (command == nullptr) {
        std::cerr << "bxpic: error: unknown command '" << name << "' (see: bxpic --help)\n";
        return 2;
    }
    std::vector<std::string> words(argv + 2, argv + argc);
    for (const std::string& w : words) {
        if (w == "--")
            break;
        if (w == "--help" || w == "-h") {
            std::cout << command->help;
            return 0;
        }
    }
    bxpic::InstallInterruptCleanup();
    try {
        command->run(words);
        return 0;
    } catch (const bxpic::UsageError& e) {
        std::cerr << "bxpic " << name << ": error: " << e.what() << '\n';
        return 2;
    } catch (const bxpic::Error& e) {
        std::cerr << "bxpic " << name << ": error: " << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "bxpic " << name << ": error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "bxpic " << name << ": error: " << e.what() << '\n';
        return 1;
    }
}
