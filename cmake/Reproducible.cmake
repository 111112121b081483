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

# The link maps of statically linked programs (build/PRESET/link-maps/TARGET.map): which archive
# members the linker took, for the SBOM of the release (scripts/sbom.py). They change nothing in
# the programs. The Windows programs are always linked statically; the release's static Linux
# programs ask for them.
option(WAYFOLD_LINK_MAPS "Write each program's link map into build/PRESET/link-maps/" ${WIN32})
if(WAYFOLD_LINK_MAPS)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/link-maps)
  add_link_options("LINKER:-Map=${PROJECT_BINARY_DIR}/link-maps/$<TARGET_PROPERTY:NAME>.map")
endif()
