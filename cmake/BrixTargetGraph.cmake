# brix_write_target_graph(<file>)
# Writes every target defined in the tree, one JSON object a line: its name,
# type, defining folder, the targets it links (LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES, object libraries taken in through
# $<TARGET_OBJECTS>) and, for interface-only libraries, their listed sources.
# The layer check reads it beside CMake's file API reply, which leaves
# interface-only libraries out.
function(_brix_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _brix_collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(brix_write_target_graph file)
  _brix_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(directory ${target} SOURCE_DIR)
    file(RELATIVE_PATH directory ${PROJECT_SOURCE_DIR} ${directory})
    set(raw "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES INTERFACE_SOURCES)
      get_target_property(value ${target} ${property})
      if(value)
        string(APPEND raw " ${value}")
      endif()
    endforeach()
    set(sources "")
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${target} INTERFACE_SOURCES)
      if(NOT sources)
        set(sources "")
      endif()
    endif()
    # The raw texts keep their generator expressions; the layer check picks
    # the names of known targets out of them.
    string(REPLACE "\\" "\\\\" raw "${raw}")
    string(REPLACE "\"" "\\\"" raw "${raw}")
    string(REPLACE "\\" "\\\\" sources "${sources}")
    string(REPLACE "\"" "\\\"" sources "${sources}")
    string(APPEND lines "{\"name\": \"${target}\", \"type\": \"${type}\", \"folder\": \"${directory}\", "
                        "\"refs\": \"${raw}\", \"sources\": \"${sources}\"}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
