# Turns text files into a C++ source that holds each one's bytes, so that
# text in another language (the shell snippets) stays in files of its own
# and is still built into the binary. Run as a script:
#
#   cmake -DOUTPUT=out.cpp -DNAMESPACE=vurn -DINPUTS="name=path;..." -P embed_text.cmake
#
# Each name becomes `extern const std::string_view name;` in NAMESPACE.
set(source "// Generated from the files named below at build time; do not edit.\n")
string(APPEND source "#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$" matched "${input}")
  if(NOT matched)
    message(FATAL_ERROR "embed_text: expected name=path, got ${input}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Bytes as numbers: no quoting of the text can go wrong.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  get_filename_component(file_name "${path}" NAME)
  string(APPEND source "\n// ${file_name}\n")
  string(APPEND source "static constexpr char ${name}_bytes[${size} + 1] = {${bytes}'\\0'};\n")
  string(APPEND source "extern const std::string_view ${name};\n")
  string(APPEND source "const std::string_view ${name}(${name}_bytes, ${size});\n")
endforeach()
string(APPEND source "\n}  // namespace ${NAMESPACE}\n")
# Written only when it changed, so that nothing rebuilds for nothing.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${source}" @ONLY)
