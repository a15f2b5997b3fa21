#pragma once

namespace quorrel {

// Gives the database engine its workgroup information file (the program directory followed
// by "\System.mdw"), default user and configured password, under the busy pointer. Settings
// that give no password (the key missing or empty) give the shipped default. An error
// is shown as "Error:" and its description (style 48); the settings after the failing one
// are not applied; the pointer returns to 0 in every case. Never throws.
void ConfigureEngine();

}  // namespace quorrel
