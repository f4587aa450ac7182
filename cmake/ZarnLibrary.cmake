# zarn_library(NAME [DEPS target...] [UI_DEPS target...])
#
# Called from a source folder's CMakeLists.txt. Every *.cpp directly in the folder (except main.cpp)
# goes into the static library zarn_NAME; every *.cpp in its ui/ subfolder goes into zarn_NAME_ui,
# which adds Qt Widgets. New files are picked up when the build runs again.
set(ZARN_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/zarn_empty.cpp)
if(NOT EXISTS ${ZARN_EMPTY_SOURCE})
  file(WRITE ${ZARN_EMPTY_SOURCE} "// placeholder for a folder that has no sources yet\n")
endif()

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
endfunction()
