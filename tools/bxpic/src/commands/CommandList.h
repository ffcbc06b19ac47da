// The commands, one file each under commands/.
#ifndef BXPIC_COMMANDS_COMMANDLIST_H
#define BXPIC_COMMANDS_COMMANDLIST_H

#include "Command.h"

namespace bxpic {

Command TransformCommand();
Command ConvertCommand();
Command YuvCommand();
Command RgbCommand();
Command ExtractCommand();
Command InsertCommand();
Command AddCommand();
Command BlendCommand();
Command DrawCommand();
Command InfoCommand();
Command DemoCommand();

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_COMMANDLIST_H
