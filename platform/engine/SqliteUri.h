#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// `file` as an SQLite URI ("file:///..."), with the query `query` when it is not empty: SQLite
// opens by it exactly the path `file` names, whatever characters the path holds. The
// characters that would end the path or start an escape there are percent-encoded, the empty
// authority keeps a path that begins with "//" a path, and a relative path is made absolute
// against the working directory first (a URI's path is always absolute).
std::string SqliteUri(const std::filesystem::path& file, std::string_view query = {});

}  // namespace platform
