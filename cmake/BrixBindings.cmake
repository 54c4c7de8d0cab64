# A module's bus bindings generated from its binding table by the shared
# generator kernel/module/gen/bindings.py, and the generator's check on that
# table.
set(BRIX_BINDINGS_GENERATOR ${PROJECT_SOURCE_DIR}/kernel/module/gen/bindings.py)
set(BRIX_BINDINGS_GENERATOR_TEST ${PROJECT_SOURCE_DIR}/kernel/module/tests/bindings_generator_test.py)

# brix_module_bindings(<out_var> OUTPUT <file> DESCRIPTION <json> TABLE <tsv> [ENABLED <txt>]
#                      [PROCESSORS <txt>] [TEST_ROWS <file>] COMMENT <text>)
# Generates <file> in the current build folder from the module's description
# and table (only the rows of the handlers named in ENABLED, when given; on the
# processors of PROCESSORS and their row ranges, when given); <out_var>
# receives its path for the library's sources. With TEST_ROWS it also writes
# the table's rows for a table test into <file> there, made by the target
# <out_var>_rows, and <out_var>_ROWS receives its path.
function(brix_module_bindings out_var)
  cmake_parse_arguments(ARG "" "OUTPUT;DESCRIPTION;TABLE;ENABLED;PROCESSORS;TEST_ROWS;COMMENT" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  set(outputs ${output})
  set(options)
  if(ARG_PROCESSORS)
    list(APPEND options --processors ${ARG_PROCESSORS})
  endif()
  if(ARG_TEST_ROWS)
    set(rows ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TEST_ROWS})
    list(APPEND outputs ${rows})
    list(APPEND options --test-rows ${rows})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${BRIX_BINDINGS_GENERATOR} ${options} ${ARG_DESCRIPTION} ${ARG_TABLE} ${ARG_ENABLED}
            ${output}
    DEPENDS ${BRIX_BINDINGS_GENERATOR} ${ARG_DESCRIPTION} ${ARG_TABLE} ${ARG_ENABLED} ${ARG_PROCESSORS}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
  if(ARG_TEST_ROWS)
    add_custom_target(${out_var}_rows DEPENDS ${rows})
    set(${out_var}_ROWS ${rows} PARENT_SCOPE)
  endif()
endfunction()

# brix_module_bindings_test(<name> DESCRIPTION <json> TABLE <tsv> [PROCESSORS <txt>] [ENABLE <handler>...]
#                           [EXPECT <text>...] LABELS <label>...)
# Checks that the generator accepts the module's table, giving the EXPECT texts
# with only the ENABLE handlers built (every handler without ENABLE), and
# refuses the broken tables, handler lists and processor lists made from it.
function(brix_module_bindings_test name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;TABLE;PROCESSORS" "ENABLE;EXPECT;LABELS" ${ARGN})
  set(args)
  if(ARG_PROCESSORS)
    list(APPEND args --processors ${ARG_PROCESSORS})
  endif()
  foreach(handler IN LISTS ARG_ENABLE)
    list(APPEND args --enable ${handler})
  endforeach()
  foreach(text IN LISTS ARG_EXPECT)
    list(APPEND args --expect ${text})
  endforeach()
  add_test(NAME ${name}
    COMMAND Python3::Interpreter ${BRIX_BINDINGS_GENERATOR_TEST} ${BRIX_BINDINGS_GENERATOR} ${ARG_DESCRIPTION}
            ${ARG_TABLE} ${args})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
