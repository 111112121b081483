# Writes the version header (resources/version.h.in) at every build, run as
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DFIXED_VERSION=... -DPROJECT_NAME=... -DPROJECT_VERSION=...
#         -DWAYFOLD_AUTHORS=... -DWAYFOLD_COPYRIGHT=... -DPROJECT_HOMEPAGE_URL=... -P VersionHeader.cmake
# so that a build names the commit it was built from, also after a commit or a change made
# since the configure step. FIXED_VERSION (WAYFOLD_VERSION as the release and the Debian
# package set it) is taken as it is. The header is rewritten only when its text changes.
include(${CMAKE_CURRENT_LIST_DIR}/WayfoldVersion.cmake)
if(FIXED_VERSION)
  set(WAYFOLD_VERSION "${FIXED_VERSION}")
else()
  wayfold_checkout_version("${SOURCE_DIR}" "${PROJECT_VERSION}" WAYFOLD_VERSION)
endif()
wayfold_version_build("${WAYFOLD_VERSION}" WAYFOLD_VERSION_BUILD)
string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
list(GET numbers 0 PROJECT_VERSION_MAJOR)
list(GET numbers 1 PROJECT_VERSION_MINOR)
list(GET numbers 2 PROJECT_VERSION_PATCH)
configure_file(${SOURCE_DIR}/resources/version.h.in ${OUTPUT} @ONLY)
