# Writes the build information source (run at every build by the pinwick_build_stamp target).
# Inputs: SOURCE_DIR, OUTPUT, VERSION, FEED, PUBLIC_KEY, UPDATE_TEST. The output only changes
# when the information does, so an unchanged tree rebuilds nothing.

cmake_minimum_required(VERSION 3.25)

set(commit "")
set(dirty "")
set(number "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    set(commit "${head}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-list --count HEAD
      OUTPUT_VARIABLE count RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      set(number "${count}")
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(commit "")
    elseif(changes STREQUAL "")
      set(dirty "NO")
    else()
      set(dirty "YES")
    endif()
  endif()
endif()

if(UPDATE_TEST)
  set(update_test "YES")
else()
  set(update_test "NO")
endif()

set(entries "")
foreach(pair "Version;${VERSION}" "BuildNumber;${number}" "PinwickCommit;${commit}"
    "PinwickTreeDirty;${dirty}" "PinwickUpdateTest;${update_test}" "PinwickUpdateFeed;${FEED}"
    "PinwickUpdatePublicKey;${PUBLIC_KEY}")
  list(GET pair 0 key)
  list(LENGTH pair length)
  if(length GREATER 1)
    list(GET pair 1 value)
  else()
    set(value "")
  endif()
  # A missing value is left out, so that it reads as missing.
  if(NOT value STREQUAL "")
    string(APPEND entries "        {QStringLiteral(\"${key}\"), QStringLiteral(R\"pinwick(${value})pinwick\")},\n")
  endif()
endforeach()

file(WRITE ${OUTPUT}.new "// Generated at every build by BuildStamp.cmake; do not edit.
#include \"settings/BuildInfo.h\"

namespace pinwick {

QVariantMap BuildInfo::generatedInfo()
{
    return {
${entries}    };
}

} // namespace pinwick
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
