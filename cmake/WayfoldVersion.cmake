# What a build names itself, for the configure step (CMakeLists.txt) and for the version
# header that every build remakes (VersionHeader.cmake).

# The version of the checkout in `source_dir`: what scripts/release-version.sh names (the
# release X.Y.Z on its tag, else a snapshot with the commit's date and hash), with "dirty"
# added when tracked files differ from the commit, so that such a build never passes for the
# commit. Without git or a checkout (a source archive): the project version.
function(wayfold_checkout_version source_dir project_version out_var)
  set(version "${project_version}")
  find_program(WAYFOLD_BASH bash)
  find_package(Git QUIET)
  if(WAYFOLD_BASH AND GIT_FOUND AND EXISTS "${source_dir}/.git")
    execute_process(COMMAND ${WAYFOLD_BASH} scripts/release-version.sh WORKING_DIRECTORY "${source_dir}"
                    OUTPUT_VARIABLE named ERROR_QUIET RESULT_VARIABLE named_result)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                    WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE status_result)
    if(named_result EQUAL 0 AND named MATCHES "version=([^ \n]+)")
      set(version "${CMAKE_MATCH_1}")
      if(status_result EQUAL 0 AND NOT changes STREQUAL "")
        if(version MATCHES "[-+]")
          string(APPEND version ".dirty")
        else()
          string(APPEND version "+dirty")
        endif()
      endif()
    endif()
  endif()
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

# The fourth number of the Windows version records and of the installer's version: 0 for the
# release, the days from 1999-12-31 to a snapshot's date for a snapshot, so that its numbers
# never claim to be the release's and later snapshots count up (Windows numbers know no
# pre-release: the text of the version tells a snapshot before the release from one after).
function(wayfold_version_build version out_var)
  set(build 0)
  if(version MATCHES "snapshot\\.([0-9][0-9][0-9][0-9])([0-9][0-9])([0-9][0-9])\\.")
    # Days from 1970-01-01 to the civil date (proleptic Gregorian), less those to 1999-12-31.
    set(year ${CMAKE_MATCH_1})
    set(month ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_3})
    string(REGEX REPLACE "^0" "" month "${month}")
    string(REGEX REPLACE "^0" "" day "${day}")
    if(month LESS_EQUAL 2)
      math(EXPR year "${year} - 1")
    endif()
    math(EXPR year_of_era "${year} % 400")
    math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
    math(EXPR build "(${year} / 400) * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468 - 10956")
  endif()
  set(${out_var} ${build} PARENT_SCOPE)
endfunction()
