# The install layout: bin/pinwick, libexec/pinwick/pinwick-mcp, the desktop entry and the hicolor
# icons, drawn by the application's own icon code at build time.
include(GNUInstallDirs)

set(PINWICK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PINWICK_ICON_DIR ${CMAKE_BINARY_DIR}/share/icons/hicolor)
add_executable(pinwick-make-icons ${PROJECT_SOURCE_DIR}/src/app/icons/MakeIcons.cpp)
target_link_libraries(pinwick-make-icons PRIVATE pinwick_look)
set_target_properties(pinwick-make-icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(icon_files)
foreach(size ${PINWICK_ICON_SIZES})
  list(APPEND icon_files ${PINWICK_ICON_DIR}/${size}x${size}/apps/pinwick.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND pinwick-make-icons ${PINWICK_ICON_DIR} ${PINWICK_ICON_SIZES}
  DEPENDS pinwick-make-icons
  COMMENT "Drawing the application icons")
add_custom_target(pinwick_icons ALL DEPENDS ${icon_files})
# Built with the program, so that an install after building only the programs (scripts/run) finds them.
add_dependencies(pinwick pinwick_icons)

# The desktop entry names the installed program by its full path: the prefix need not be on PATH.
include(${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake)
pinwick_desktop_entry_keys("${CMAKE_INSTALL_FULL_BINDIR}/pinwick" PINWICK_DESKTOP_EXEC PINWICK_DESKTOP_TRY_EXEC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/pinwick.desktop.in ${CMAKE_BINARY_DIR}/share/applications/pinwick.desktop @ONLY)

# The folders this install makes, so that an uninstall (every line of install_manifest.txt removed
# with rm -d, in order) leaves nothing behind: those missing now, up to the first that exists, and
# those an earlier install into or below them made (in the manifest it is about to replace). rm -d
# removes a folder only when it is empty: one that holds anything else stays.
set(pinwick_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/pinwick
  ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${PINWICK_ICON_SIZES})
  list(APPEND pinwick_install_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "
  # Recorded as the manifest records files, without DESTDIR; looked at where the files go.
  set(pinwick_root \"\$ENV{DESTDIR}\")
  set(pinwick_made_folders)
  foreach(folder ${pinwick_install_folders})
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    cmake_path(NORMAL_PATH folder)
    while(NOT EXISTS \"\${pinwick_root}\${folder}\" AND NOT folder STREQUAL \"/\" AND NOT folder STREQUAL \"\")
      list(APPEND pinwick_made_folders \"\${folder}\")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()
  if(EXISTS \"${CMAKE_BINARY_DIR}/install_manifest.txt\")
    # Read whole: file(STRINGS) would cut a name at its first letter beyond ASCII.
    file(READ \"${CMAKE_BINARY_DIR}/install_manifest.txt\" pinwick_earlier)
    string(REPLACE \"\\n\" \";\" pinwick_earlier \"\${pinwick_earlier}\")
    foreach(folder \${pinwick_earlier})
      if(IS_DIRECTORY \"\${pinwick_root}\${folder}\")
        cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX \"\${folder}\" NORMALIZE pinwick_inside)
        cmake_path(IS_PREFIX folder \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE pinwick_above)
        if(pinwick_inside OR pinwick_above)
          list(APPEND pinwick_made_folders \"\${folder}\")
        endif()
      endif()
    endforeach()
  endif()
")

# The build keeps its debug information for the debugger; the installed programs carry none unless
# asked, as with cmake --install --strip.
option(PINWICK_INSTALL_DEBUG_INFO "Install the programs with their debug information" OFF)
if(NOT PINWICK_INSTALL_DEBUG_INFO)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS pinwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pinwick-mcp RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pinwick)
install(DIRECTORY ${PINWICK_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# Written at install time, so that an install to another prefix names its own program.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(DEFINED ENV{DESTDIR})
    set(root \"\$ENV{DESTDIR}\")
  endif()
  include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
  pinwick_desktop_entry_keys(\"\${prefix}/${CMAKE_INSTALL_BINDIR}/pinwick\" exec try_exec)
  file(READ \"${PROJECT_SOURCE_DIR}/cmake/pinwick.desktop.in\" entry)
  string(REPLACE \"@PINWICK_DESKTOP_EXEC@\" \"\${exec}\" entry \"\${entry}\")
  string(REPLACE \"@PINWICK_DESKTOP_TRY_EXEC@\" \"\${try_exec}\" entry \"\${entry}\")
  set(file \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/pinwick.desktop\")
  file(WRITE \"\${root}\${file}\" \"\${entry}\")
  message(STATUS \"Installing: \${root}\${file}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${file}\")
  # The made folders follow every file, the deepest first, so that each is empty when its turn comes.
  list(REMOVE_DUPLICATES pinwick_made_folders)
  list(SORT pinwick_made_folders ORDER DESCENDING)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${pinwick_made_folders})
")
