# Configures and builds the fuzz targets with clang into FUZZ_BINARY_DIR.
# Run as: cmake -DFUZZ_SOURCE_DIR=... -DFUZZ_BINARY_DIR=... -DCLANGXX=... -P Build.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${FUZZ_SOURCE_DIR} -B ${FUZZ_BINARY_DIR} -G Ninja
    -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz targets failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FUZZ_BINARY_DIR} -j 3 RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
foreach(target html_reader paste markdown)
  file(REMOVE_RECURSE ${FUZZ_BINARY_DIR}/found/${target})
  file(MAKE_DIRECTORY ${FUZZ_BINARY_DIR}/found/${target} ${FUZZ_BINARY_DIR}/artifacts)
endforeach()
