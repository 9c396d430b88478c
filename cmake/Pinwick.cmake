# Shared helpers for the project's CMake files.

# pinwick_library(NAME [QT Core|Gui|Widgets ...] [LIBS ...])
# A static library made of every .cpp in the calling folder.
function(pinwick_library name)
  cmake_parse_arguments(ARG "" "" "QT;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(NOT ARG_QT)
    set(ARG_QT Core)
  endif()
  foreach(module ${ARG_QT})
    target_link_libraries(${name} PUBLIC Qt6::${module})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# pinwick_test(NAME [GUI] [LIBS ...] [LABELS ...] [SOURCES ...])
# One GoogleTest executable made of every .cpp in the calling folder (or SOURCES).
# Each test case runs in its own process with a fresh HOME and XDG folders.
function(pinwick_test name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS;LABELS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE pinwick_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE pinwick_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    PINWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PINWICK_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PINWICK_MCP_PATH="${PINWICK_LIBEXEC_DIR}/pinwick-mcp"
    PINWICK_APP_PATH="${CMAKE_BINARY_DIR}/bin/pinwick")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
