# Which folder may use which, checked on every build.
#
# zarn_register_layer(TARGET FOLDER DEPS...) records that the sources directly in FOLDER belong to
# TARGET, which links DEPS (zarn_library does this for each folder and its ui/ subfolder).
# zarn_check_layers(DATA_LIBRARIES target... OPEN_LAYERS target...) at the end of the top-level
# CMakeLists.txt (the headers of an open layer may be included from any folder):
#  - fails the configuration when one of the data libraries links Qt Widgets, directly or through
#    another library;
#  - adds a build step that fails when a source file includes a header of a folder that its library
#    does not depend on, or when a file of a data library includes a Qt Widgets header
#    (scripts/check_layers.py, run again whenever a source file changes).

function(zarn_register_layer target folder)
  string(REPLACE ";" "," deps "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY ZARN_LAYERS "${target} ${folder} ${deps}")
endfunction()

# Every target that `target` links, directly or through other targets.
function(zarn_linked_targets target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    get_target_property(imported ${current} IMPORTED)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(zarn_check_layers)
  cmake_parse_arguments(ARG "" "" "DATA_LIBRARIES;OPEN_LAYERS" ${ARGN})
  set(widgets "")
  if(TARGET Qt6::Widgets)
    get_target_property(widgets Qt6::Widgets ALIASED_TARGET)
    if(NOT widgets)
      set(widgets Qt6::Widgets)
    endif()
  endif()
  foreach(library IN LISTS ARG_DATA_LIBRARIES)
    if(NOT TARGET ${library})
      continue()
    endif()
    zarn_linked_targets(${library} linked)
    if(widgets AND widgets IN_LIST linked)
      message(FATAL_ERROR "${library} is a data library and must not link Qt Widgets "
                          "(it does through its DEPS); windows belong in the folder's ui/ library")
    endif()
  endforeach()

  get_property(layers GLOBAL PROPERTY ZARN_LAYERS)
  list(JOIN layers "\n" table)
  set(table_file ${CMAKE_BINARY_DIR}/zarn_layers.txt)
  file(CONFIGURE OUTPUT ${table_file} CONTENT "${table}\n")

  set(globs "")
  foreach(entry IN LISTS layers)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 1 folder)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB checked_sources CONFIGURE_DEPENDS ${globs})

  get_target_property(widgets_include Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(widgets_dir "")
  foreach(dir IN LISTS widgets_include)
    if(dir MATCHES "/QtWidgets$")
      set(widgets_dir ${dir})
    endif()
  endforeach()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  string(REPLACE ";" "," data_libraries "${ARG_DATA_LIBRARIES}")
  string(REPLACE ";" "," open_layers "${ARG_OPEN_LAYERS}")
  set(stamp ${CMAKE_BINARY_DIR}/zarn_layers.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py --root ${CMAKE_SOURCE_DIR}
            --table ${table_file} --data-libraries ${data_libraries} --open-layers "${open_layers}"
            --widgets-headers "${widgets_dir}"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${table_file} ${checked_sources}
    COMMENT "Checking which folders include which"
    VERBATIM)
  add_custom_target(zarn_layer_check ALL DEPENDS ${stamp})
  # Building any library, even alone, runs the check first.
  foreach(entry IN LISTS layers)
    string(REGEX REPLACE " .*" "" target "${entry}")
    if(TARGET ${target})
      add_dependencies(${target} zarn_layer_check)
    endif()
  endforeach()
endfunction()
