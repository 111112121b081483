# Builds that give the same bytes wherever the checkout and the build folder lie: source and
# build paths in debug information and in __FILE__ are written relative to them (the build
# folder's map comes last: it lies inside the source folder and GCC tries the last map first),
# and the Windows linker writes no time stamp into the program files.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
if(WIN32)
  add_link_options("LINKER:--no-insert-timestamp")
endif()
