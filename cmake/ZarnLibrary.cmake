# zarn_library(NAME [DEPS target...] [UI_DEPS target...])
#
# Called from a source folder's CMakeLists.txt. Every *.cpp directly in the folder (except main.cpp)
# goes into the static library zarn_NAME; every *.cpp in its ui/ subfolder goes into zarn_NAME_ui,
# which adds Qt Widgets. New files are picked up when the build runs again.
#
# DEPS and UI_DEPS are also the layering rule: a file of the folder may include headers only of the
# folders whose libraries zarn_NAME (or, in ui/, zarn_NAME_ui) depends on, directly or through them
# (cmake/ZarnLayers.cmake checks this on every build).
set(ZARN_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/zarn_empty.cpp)
if(NOT EXISTS ${ZARN_EMPTY_SOURCE})
  file(WRITE ${ZARN_EMPTY_SOURCE} "// placeholder for a folder that has no sources yet\n")
endif()

# Ninja runs moc again only for the files that moc's previous run read, so a header that a later
# checkout adds to an existing build tree would never be seen. When a target's list of files changes
# (the globs above notice that and configure again), drop its moc time stamp so that moc runs anew.
function(zarn_refresh_autogen target files)
  string(SHA1 hash "${files}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.sha1)
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(NOT previous STREQUAL hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${record} ${hash})
  endif()
endfunction()

function(zarn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;UI_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB ui_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)

  add_library(zarn_${name} STATIC ${sources} ${ZARN_EMPTY_SOURCE})
  target_include_directories(zarn_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zarn_${name} PUBLIC ${ARG_DEPS} Threads::Threads)

  add_library(zarn_${name}_ui STATIC ${ui_sources} ${ZARN_EMPTY_SOURCE})
  target_include_directories(zarn_${name}_ui PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zarn_${name}_ui PUBLIC zarn_${name} ${ARG_UI_DEPS} Qt6::Widgets)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  zarn_register_layer(zarn_${name} ${folder} ${ARG_DEPS})
  zarn_register_layer(zarn_${name}_ui ${folder}/ui zarn_${name} ${ARG_UI_DEPS})
  zarn_refresh_autogen(zarn_${name} "${sources}")
  zarn_refresh_autogen(zarn_${name}_ui "${ui_sources}")
endfunction()
