#pragma once

#include <string>

namespace quorrel {

// What the user types as a file name, made fit for the program, which speaks in drive paths
// ("Z:\home\me\data\sales.mdb").

// `text` in drive form: an absolute host path ("/home/me/data/sales.mdb") becomes its drive
// path through the drive map (the longest mapped prefix wins); any other text, and a host path
// that no drive maps, is returned as it stands.
std::string DriveFormOfTypedPath(const std::string& text);

// The folder of a path, up to and including its last separator ("Q:\data\" for
// "Q:\data\sales.mdb", "Q:\" for "Q:\sales.mdb"); empty when the path names no folder.
std::string FolderOfPath(const std::string& path);

}  // namespace quorrel
