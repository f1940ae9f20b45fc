# Run at the end of an installation: refreshes the caches through which a desktop finds the
# file types and menu entries just installed, so that they work at once in a prefix such as
# ~/.local or /usr/local. A package is staged with DESTDIR and its package manager refreshes
# the caches itself (Debian's triggers), so a staged installation leaves them alone. A tool
# that is missing or fails is named, and the installation goes on.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

function(refresh tool folder)
  if(NOT IS_DIRECTORY "${folder}")
    return()
  endif()
  find_program(path ${tool} NO_CACHE)
  if(NOT path)
    message(STATUS "${tool} is not installed: run it on ${folder} so that the desktop finds fz1's files")
    return()
  endif()
  execute_process(COMMAND ${path} ${ARGN} ${folder} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(STATUS "${tool} ${folder} failed (${status}): run it again so that the desktop finds fz1's files")
  endif()
endfunction()

set(share "${CMAKE_INSTALL_PREFIX}/${FZ1_SHARE_DIR}")
refresh(update-mime-database "${share}/mime")
refresh(update-desktop-database "${share}/applications" -q)
