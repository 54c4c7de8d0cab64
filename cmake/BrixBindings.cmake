# A module's bus bindings generated from its binding table by the shared
# generator kernel/module/gen/bindings.py, and the generator's check on that
# table.
set(BRIX_BINDINGS_GENERATOR ${PROJECT_SOURCE_DIR}/kernel/module/gen/bindings.py)
set(BRIX_BINDINGS_GENERATOR_TEST ${PROJECT_SOURCE_DIR}/kernel/module/tests/bindings_generator_test.py)

# brix_module_bindings(<out_var> OUTPUT <file> DESCRIPTION <json> TABLE <tsv> [ENABLED <txt>] COMMENT <text>)
# Generates <file> in the current build folder from the module's description
# and table (only the rows of the handlers named in ENABLED, when given);
# <out_var> receives its path for the library's sources.
function(brix_module_bindings out_var)
  cmake_parse_arguments(ARG "" "OUTPUT;DESCRIPTION;TABLE;ENABLED;COMMENT" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${BRIX_BINDINGS_GENERATOR} ${ARG_DESCRIPTION} ${ARG_TABLE} ${ARG_ENABLED} ${output}
    DEPENDS ${BRIX_BINDINGS_GENERATOR} ${ARG_DESCRIPTION} ${ARG_TABLE} ${ARG_ENABLED}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# brix_module_bindings_test(<name> DESCRIPTION <json> TABLE <tsv> [ENABLE <handler>...] [EXPECT <text>...]
#                           LABELS <label>...)
# Checks that the generator accepts the module's table, giving the EXPECT texts
# with only the ENABLE handlers built (every handler without ENABLE), and
# refuses the broken tables and handler lists made from it.
function(brix_module_bindings_test name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;TABLE" "ENABLE;EXPECT;LABELS" ${ARGN})
  set(args)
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
