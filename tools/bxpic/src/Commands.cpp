/*
 * Builds the command line from one fixed list of commands. DefineCommandLine walks the list, adds
 * a CLI11 subcommand for each entry and lets the entry's define function attach its options, then
 * hands the caller pairs of subcommand and runner; nothing runs here. The option helpers, which
 * those define functions can call, tie an option to a variable of the caller by pointer, so these
 * variables must still exist when the line is parsed.
 */
#include "Command.h"

#include "Values.h"
#include "commands/CommandList.h"

namespace bxpic {

namespace {

// A command's help is its own text, written beside its body with its usage
// lines and examples (SetHelp keeps it as the footer); the overview is
// CLI11's list of commands under the usage lines of its description.
class HelpFormatter : public CLI::Formatter
{
public:
    // Only the top-level app has no parent, so this test separates the command list from the help
    // of a single command.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (app->get_parent() != nullptr)
            return app->get_footer();
        return CLI::Formatter::make_help(app, name, mode);
    }
    // Empty because kOverview already begins with a usage line; CLI11's own would be a second one.
    std::string make_usage(const CLI::App*, std::string) const override { return std::string(); }
};

const char kOverview[] =
    "usage: bxpic COMMAND [ARGS] [--help]\n"
    "\n"
    "Reads PNG, JPEG and TIFF pictures (the kind is read from the file), runs the\n"
    "bxpicbuf library on them and writes the kind that the output's extension\n"
    "names: .png, .jpg or .jpeg, .tif or .tiff.";

const char kOverviewFooter[] =
    "Start with:  bxpic demo out/gallery\n"
    "Each command explains itself:  bxpic transform --help";

}  // namespace

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        TransformCommand(), ConvertCommand(), YuvCommand(),   RgbCommand(),  ExtractCommand(), InsertCommand(),
        AddCommand(),       BlendCommand(),   DrawCommand(),  InfoCommand(), DemoCommand(),
    };
    return commands;
}

void DefineCommandLine(CLI::App& app, std::vector<std::pair<CLI::App*, Runner>>* runners)
{
    // Set before the loop below, because a CLI11 subcommand takes over its parent's formatter at
    // the moment it is added.
    app.formatter(std::make_shared<HelpFormatter>());
    app.description(kOverview);
    app.footer(kOverviewFooter);
    app.require_subcommand(1);
    app.get_formatter()->column_width(24);
    app.get_formatter()->label("Subcommands", "Commands");
    for (const Command& c : Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        runners->emplace_back(sub, c.define(*sub));
    }
}

CLI::Option* AddReal(CLI::App& app, const std::string& name, double* value, double lo, double hi,
                     const std::string& help, const std::string& type)
{
    return app
        .add_option_function<std::string>(
            name, [value, name, lo, hi](const std::string& text) { *value = ParseReal(text, name, lo, hi); }, help)
        ->type_name(type);
}

CLI::Option* AddInteger(CLI::App& app, const std::string& name, int* value, int lo, int hi, const std::string& help,
                        const std::string& type)
{
    // The range is given as two ints, so a value that ParseInteger accepts within it fits the
    // cast.
    return app
        .add_option_function<std::string>(
            name,
            [value, name, lo, hi](const std::string& text) {
                *value = static_cast<int>(ParseInteger(text, name, lo, hi));
            },
            help)
        ->type_name(type);
}

CLI::Option* AddText(CLI::App& app, const std::string& name, std::string* value, const std::string& help,
                     const std::string& type)
{
    return app.add_option(name, *value, help)->type_name(type);
}

void SetHelp(CLI::App& app, const std::string& text, const char* examples)
{
    app.footer(text + "\n" + examples);
}

void AddQuality(CLI::App& app, int* quality)
{
    // The 90 is only help text: without the option, the caller's initial value of quality stands.
    AddInteger(app, "--quality", quality, 1, 100, "JPEG quality of the output, 1 to 100 (default 90)", "Q");
}

}  // namespace bxpic
