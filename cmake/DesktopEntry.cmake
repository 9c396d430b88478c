# Values for the desktop entry's Exec and TryExec keys that name the program at path.
# Exec is a command line: an argument with a space or another reserved character is put in double
# quotes, inside which " ` $ and \ take a backslash, and every % is doubled. Both keys are strings, whose
# own escapes come on top: \ is written \\ (so a quoted backslash becomes four), and tab, line feed and
# carriage return \t, \n and \r.
function(pinwick_desktop_entry_keys path exec_var try_exec_var)
  set(argument "${path}")
  if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    foreach(special "\\" "\"" "`" "$")
      string(REPLACE "${special}" "\\${special}" argument "${argument}")
    endforeach()
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "%" "%%" argument "${argument}")
  foreach(var argument path)
    string(REPLACE "\\" "\\\\" ${var} "${${var}}")
    string(REPLACE "\t" "\\t" ${var} "${${var}}")
    string(REPLACE "\n" "\\n" ${var} "${${var}}")
    string(REPLACE "\r" "\\r" ${var} "${${var}}")
  endforeach()
  set(${exec_var} "${argument}" PARENT_SCOPE)
  set(${try_exec_var} "${path}" PARENT_SCOPE)
endfunction()
