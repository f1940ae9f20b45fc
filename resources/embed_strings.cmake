# Turns strings.txt into a C++ source holding the string table.
# Called as: cmake -DIN=strings.txt -DOUT=strings.cpp -P embed_strings.cmake
file(STRINGS "${IN}" lines ENCODING UTF-8)
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*$" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+) (\".*\")$")
    message(FATAL_ERROR "strings.txt: cannot read the line: ${line}")
  endif()
  string(APPEND body "    {${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
endforeach()
file(WRITE "${OUT}.tmp"
"// Generated from resources/strings.txt; do not edit.\n"
"#include \"resources/strings.h\"\n\n"
"namespace resources {\n\n"
"const platform::StringResource kStringTable[] = {\n${body}};\n"
"const std::size_t kStringTableSize = sizeof kStringTable / sizeof kStringTable[0];\n\n"
"}  // namespace resources\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
