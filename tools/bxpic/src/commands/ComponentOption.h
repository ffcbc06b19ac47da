// What the commands that work on one component plane share (extract,
// insert): their options, the batch's and a required --comp K, with K checked
// against the three components that a picture may have before any file is
// read, then against each picture.
#ifndef BXPIC_COMMANDS_COMPONENTOPTION_H
#define BXPIC_COMMANDS_COMPONENTOPTION_H

#include "Batch.h"
#include "Values.h"

#include <string>

namespace bxpic {

struct ComponentOptions
{
    BatchArgs batch;
    std::string comp;
};

// The batch options, then --comp K; help says what K names.
inline void AddComponentOptions(CLI::App& app, ComponentOptions* o, const std::string& help)
{
    AddBatchOptions(app, &o->batch);
    AddText(app, "--comp", &o->comp, help, "K")->required();
}

// Refuses, before any file is read, a K that no picture has.
inline void CheckComponent(const ComponentOptions& o) { ParseInteger(o.comp, "--comp", 0, 2); }

// K as a component of a picture of comp components.
inline unsigned int ComponentOf(const ComponentOptions& o, int comp)
{
    return static_cast<unsigned int>(ParseInteger(o.comp, "--comp", 0, comp - 1));
}

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_COMPONENTOPTION_H
