# Refreshes the application folder's copies of the files it reads (language
# files, icons, skins): a copy is written only where its source's content
# differs, and then through a temporary beside it that is renamed over it, so
# a program started from the stage while the build runs reads each file
# either as it was or as it is now, whole.
#
#   cmake "-DSTAGED=<source>|<copy>;<source>|<copy>" -P stage-files.cmake
#
# A source folder is copied file by file below its copy; a source file to the
# copy's path. Files the sources no longer hold stay where they are.
cmake_minimum_required(VERSION 3.21)

function(stage_file source copy)
  if(EXISTS "${copy}" AND NOT IS_DIRECTORY "${copy}")
    file(SHA256 "${source}" wanted)
    file(SHA256 "${copy}" held)
    if(wanted STREQUAL held)
      return()
    endif()
  endif()
  get_filename_component(folder "${copy}" DIRECTORY)
  get_filename_component(name "${copy}" NAME)
  file(MAKE_DIRECTORY "${folder}")
  # A build stopped before the rename leaves this name, which the next one
  # writes over.
  set(temporary "${folder}/.${name}.staging")
  file(COPY_FILE "${source}" "${temporary}")
  file(RENAME "${temporary}" "${copy}")
endfunction()

if(NOT STAGED)
  message(FATAL_ERROR "stage-files.cmake: STAGED names no source and copy")
endif()
foreach(pair IN LISTS STAGED)
  string(FIND "${pair}" "|" bar)
  if(bar LESS 1)
    message(FATAL_ERROR "stage-files.cmake: \"${pair}\" is no <source>|<copy>")
  endif()
  string(SUBSTRING "${pair}" 0 ${bar} source)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${pair}" ${after} -1 copy)
  # A relative path is the caller's: a glob would take it from elsewhere.
  file(REAL_PATH "${source}" source)
  file(REAL_PATH "${copy}" copy)
  if(IS_DIRECTORY "${source}")
    file(GLOB_RECURSE files RELATIVE "${source}" "${source}/*")
    foreach(file IN LISTS files)
      stage_file("${source}/${file}" "${copy}/${file}")
    endforeach()
  elseif(EXISTS "${source}")
    stage_file("${source}" "${copy}")
  else()
    message(FATAL_ERROR "stage-files.cmake: \"${source}\" does not exist")
  endif()
endforeach()
