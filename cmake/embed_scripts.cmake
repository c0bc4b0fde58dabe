# Writes every src/**/*.js as a C++ string constant, so page scripts can be
# kept and linted as JavaScript. A file src/engines/cdp/snapshot.js becomes
# quillet::scripts::engines_cdp_snapshot (declared in engine/scripts.h by name).
file(GLOB_RECURSE scripts ${SRC}/*.js)
list(SORT scripts)
set(body "// Generated from the page scripts; do not edit.\n#include <string_view>\nnamespace quillet::scripts {\n")
foreach(f ${scripts})
  file(RELATIVE_PATH rel ${SRC} ${f})
  string(REGEX REPLACE "\\.js$" "" name ${rel})
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" name ${name})
  file(READ ${f} content)
  string(APPEND body "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"__zq__(${content})__zq__\";\n")
endforeach()
string(APPEND body "}  // namespace quillet::scripts\n")
file(WRITE ${OUT}.tmp "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
