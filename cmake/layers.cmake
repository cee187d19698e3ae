# Checks app/layers.cmake against the sources: every `#include "folder/..."` of a folder
# names itself or a folder it declares, and the declared uses have no cycle. Included by
# the top-level CMakeLists (configure time), or run as a script:
#   cmake -DQV_SOURCE_DIR=<repo> -P cmake/layers.cmake

cmake_policy(VERSION 3.20)
function(qv_check_layers source_dir)
  include(${source_dir}/app/layers.cmake)
  set(problems)

  # Every folder with sources is declared.
  file(GLOB dirs LIST_DIRECTORIES true ${source_dir}/app/*)
  foreach(dir ${dirs})
    get_filename_component(name ${dir} NAME)
    file(GLOB code ${dir}/*.cpp ${dir}/*.h ${dir}/*.mm)
    if(IS_DIRECTORY ${dir} AND code AND NOT name IN_LIST QV_LAYERS)
      list(APPEND problems "app/${name} is not declared in app/layers.cmake")
    endif()
  endforeach()

  # Includes stay within the declared uses.
  foreach(layer ${QV_LAYERS})
    file(GLOB code ${source_dir}/app/${layer}/*.cpp ${source_dir}/app/${layer}/*.h ${source_dir}/app/${layer}/*.mm)
    foreach(f ${code})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z0-9_]+)/.*" "\\1" used "${line}")
        if(NOT used STREQUAL layer AND NOT used IN_LIST QV_USES_${layer} AND IS_DIRECTORY ${source_dir}/app/${used})
          file(RELATIVE_PATH rel ${source_dir} ${f})
          list(APPEND problems "${rel} includes ${used}/, which app/${layer} does not declare")
        endif()
      endforeach()
    endforeach()
  endforeach()

  # No cycle: peel off layers whose uses are all peeled; what stays lies on a cycle.
  set(left ${QV_LAYERS})
  set(done)
  set(progress TRUE)
  while(progress)
    set(progress FALSE)
    foreach(layer ${left})
      set(ready TRUE)
      foreach(used ${QV_USES_${layer}})
        if(NOT used IN_LIST done)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        list(APPEND done ${layer})
        list(REMOVE_ITEM left ${layer})
        set(progress TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    list(JOIN left ", " names)
    list(APPEND problems "the uses declared among these folders hold a cycle: ${names}")
  endif()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Layering:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND QV_SOURCE_DIR)
  qv_check_layers(${QV_SOURCE_DIR})
endif()
