// bxpic: the command-line host of the bxpicbuf library.
#include "Command.h"
#include "OutputFile.h"
#include "Picture.h"

#include <exception>
#include <iostream>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Blocks of 1 MiB and more (pictures, windows, bands) are mapped on their
    // own and go back to the system when freed. glibc would otherwise raise
    // that threshold after the first such block is freed and keep later ones
    // in the arena of the thread that used them: files that ran one after
    // another on different threads would stay resident together, past the
    // memory budget. An arena keeps up to twice that free at its top, as
    // glibc's own rule has it, so that the small blocks of each tile do not
    // go back and forth to the system (that cost 15 % of a streamed turn).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
    CLI::App app("", "bxpic");
    std::vector<std::pair<CLI::App*, bxpic::Runner>> runners;
    bxpic::DefineCommandLine(app, &runners);
    if (argc < 2) {
        std::cerr << app.help();
        return 2;
    }
    const std::string first = argv[1];
    if (argc == 2 && first == "help") {
        std::cout << app.help();
        return 0;
    }
    bool known = first[0] == '-';
    for (const auto& entry : runners)
        known = known || entry.first->get_name() == first;
    if (!known) {
        std::cerr << "bxpic: error: unknown command '" << first << "' (see: bxpic --help)\n";
        return 2;
    }

    // The command's name for messages, once CLI11 has found it.
    const auto commandName = [&app]() {
        const std::vector<CLI::App*> given = app.get_subcommands();
        return given.empty() ? std::string("bxpic") : "bxpic " + given.front()->get_name();
    };
    try {
        app.parse(argc, argv);
        bxpic::InstallInterruptCleanup();
        for (const auto& entry : runners)
            if (entry.first->parsed())
                entry.second();
        return 0;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        const std::string name = commandName();
        std::cerr << name << ": error: " << e.what() << " (see: " << name << " --help)\n";
        return 2;
    } catch (const bxpic::UsageError& e) {
        std::cerr << commandName() << ": error: " << e.what() << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << commandName() << ": error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << commandName() << ": error: " << e.what() << '\n';
        return 1;
    }
}
