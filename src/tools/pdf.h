// The PDF tool, save_as_pdf: prints the tab through the engine and writes the
// document to a caller-given file.
//
// The path is used as given (no "~" expansion, relative to the current
// directory). Missing parent folders are created (mode 0777 before the umask);
// an existing file is truncated and overwritten. A file-system failure answers
// kind io with the system's text, "{description} (os error {errno})"; a folder
// made before a failed write stays. Nothing is touched on disk when printing
// fails. No lock is taken: two calls writing one path race, the last wins.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::pdf {

// The PDF family (one tool).
std::vector<Tool> tools();

Result<Json> save_as_pdf(const ToolCtx& ctx);

// Creates `dir` and every missing folder above it; folders that already exist
// are no error, a component that exists but is no folder is.
Status create_dir_all(const std::string& dir);
// Creates or truncates `path` and writes all of `bytes`.
Status write_file(const std::string& path, std::span<const std::uint8_t> bytes);
// The folder part of a path: the path without its last component, trailing
// slashes ignored; empty for a bare name or a root.
std::string parent_of(const std::string& path);

}  // namespace quillet::pdf
