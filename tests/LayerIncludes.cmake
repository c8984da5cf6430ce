# The folders include downwards only: each folder's sources include headers of their own
# folder and of the folders it is declared to stand on, directly or through another.
#   cmake -DSOURCE_DIR=<the project> -P LayerIncludes.cmake
# The table is the layering, one line a folder: the folder, then the folders it stands on.
cmake_minimum_required(VERSION 3.25)

set(layers
  "db"
  "recordstore db"
  "sheet db"
  "recordset recordstore"
  "item recordstore sheet db"
  "schedule item"
  "store item"
  "changes store"
  "batch store"
  "shelf store schedule"
  "access item"
  "chain batch shelf access"
  "schema chain access shelf store"
  "service schema chain changes batch shelf schedule access"
  "editor service recordset"
  "tags shelf"
  "charts schedule"
  "controls recordset"
  "lookup controls"
  "window editor lookup controls tags charts"
  "cli service tags charts"
  "app window"
  "tools service recordset")

foreach(line ${layers})
  string(REPLACE " " ";" words "${line}")
  list(POP_FRONT words folder)
  set(below_${folder} ${words})
  list(APPEND folders ${folder})
endforeach()

# Every folder a folder may reach, itself included.
foreach(folder ${folders})
  set(reach ${folder})
  set(todo ${below_${folder}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${below_${next}})
    endif()
  endwhile()
  set(reach_${folder} ${reach})
endforeach()

set(faults "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z]+/")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" used "${include}")
      # Not a folder of the tree's layers (a system header with a folder): not ours.
      if(NOT used IN_LIST folders)
        continue()
      endif()
      if(NOT used IN_LIST reach_${folder})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND faults "\n  ${shown}: ${include} (${folder} stands on: ${below_${folder}})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder with a library is in the table.
file(GLOB lists RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/CMakeLists.txt")
foreach(list ${lists})
  get_filename_component(folder "${list}" DIRECTORY)
  if(NOT folder IN_LIST folders AND NOT folder MATCHES "^(tests|bench|fuzz|packaging)$")
    string(APPEND faults "\n  ${folder}/ is not in the table of layers")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that reach up or sideways:${faults}")
endif()
list(LENGTH folders count)
message(STATUS "${count} folders include downwards only")
