/*
 * Keeps the stack mode as one process-wide 0 or 1 that getter and setter share.
 */
#include "core/StackUse.h"

#include "core/ProcessSetting.h"

#include <cstdlib>
#include <cstring>

namespace bxpicbuf {
namespace {

// 1 for small frames, 0 for the default.
ProcessSetting g_small([]() noexcept { return SmallStackFor(std::getenv("BXPICBUF_STACK")) ? 1 : 0; });

}  // namespace

// The null test comes first: getenv returns null for an unset variable, which strcmp cannot take.
bool SmallStackFor(const char* value) noexcept { return value != nullptr && std::strcmp(value, "small") == 0; }

bool SmallStack() noexcept { return g_small.Get() == 1; }

bool SetSmallStack(bool small) noexcept { return g_small.Set(small ? 1 : 0) == 1; }

}  // namespace bxpicbuf
