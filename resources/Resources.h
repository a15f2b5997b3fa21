#pragma once

namespace quorrel {

// Registers the program's Qt resources (string table, pictures, icons). Linking the
// quorrel_resources library registers them before main() already; this call makes that
// independent of the linker's choices, and may be made any number of times.
void InitResources();

}  // namespace quorrel
