# Shared helpers for the project's CMake files.

# pinwick_layer_library()
# The calling folder's static library, pinwick_<folder>: every .cpp and .h in it except a program's
# main.cpp, linked as the layer table (cmake/Layers.cmake) says.
function(pinwick_layer_library)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder IN_LIST PINWICK_LAYERS)
    message(FATAL_ERROR "src/${folder} has no line in the layer table, cmake/Layers.cmake")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(uses ${PINWICK_LAYER_USES_${folder}})
  list(TRANSFORM uses PREPEND pinwick_)
  add_library(pinwick_${folder} STATIC ${sources})
  target_include_directories(pinwick_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pinwick_${folder} PUBLIC Qt6::${PINWICK_LAYER_QT_${folder}} ${uses})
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
  # A test on an X server has Xvfb and a window manager (often a compositor too) working beside it: it
  # holds two processors, so that a parallel run starts no more of them than the machine can serve.
  set(held)
  if("x11" IN_LIST ARG_LABELS)
    set(held PROCESSORS 2)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 240
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ${held})
endfunction()
