# Writes each page script named in SCRIPTS (paths under ROOT, all in src/) as
# a C++ string constant, so page scripts can be kept and linted as
# JavaScript. A file src/engines/cdp/extract.js becomes
# quillet::scripts::engines_cdp_extract, declared in the generated
# page_scripts.h (OUT_H) and defined in page_scripts.cpp (OUT).
set(scripts ${SCRIPTS})
list(SORT scripts)
set(head "// Generated from the page scripts; do not edit.\n#pragma once\n\n#include <string_view>\n\nnamespace quillet::scripts {\n")
set(body "// Generated from the page scripts; do not edit.\n#include \"page_scripts.h\"\n\nnamespace quillet::scripts {\n")
foreach(f ${scripts})
  string(REGEX REPLACE "^src/" "" rel ${f})
  string(REGEX REPLACE "\\.js$" "" name ${rel})
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" name ${name})
  file(READ ${ROOT}/${f} content)
  # The file's final line break is not part of the script.
  string(REGEX REPLACE "\n$" "" content "${content}")
  string(APPEND head "extern const std::string_view ${name};  // ${rel}\n")
  string(APPEND body "const std::string_view ${name} = R\"__zq__(${content})__zq__\";\n")
endforeach()
string(APPEND head "}  // namespace quillet::scripts\n")
string(APPEND body "}  // namespace quillet::scripts\n")
file(WRITE ${OUT_H}.tmp "${head}")
file(WRITE ${OUT}.tmp "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT_H}.tmp ${OUT_H})
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
