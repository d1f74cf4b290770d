# tlx_install_program(<target> DESCRIPTION <text> [HELP_FILE <file>])
# Installs a program into bin/ with its manual page, which help2man makes from the program's
# --help. HELP_FILE stands in for --help for a program that has no options (the window).
# DESCRIPTION is the one line of the page's NAME section.
include(GNUInstallDirs)

function(tlx_install_program target)
  cmake_parse_arguments(P "" "DESCRIPTION;HELP_FILE" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TLX_INSTALLED_PROGRAMS ${target})
  if(NOT TLX_PACKAGE)
    return()
  endif()

  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  set(common --no-info --version-string "${target} ${PROJECT_VERSION}"
             --name "${P_DESCRIPTION}" --output ${page})
  if(P_HELP_FILE)
    # help2man runs "cat <file>" through the shell; a bare file name keeps the source folder out.
    get_filename_component(help_dir ${P_HELP_FILE} DIRECTORY)
    get_filename_component(help_name ${P_HELP_FILE} NAME)
    set(run ${HELP2MAN} ${common} --help-option ${help_name} cat)
    set(depends ${P_HELP_FILE})
  else()
    # Found on PATH, so that the usage line names the program, not the build folder.
    set(help_dir ${CMAKE_BINARY_DIR})
    set(run ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:/usr/bin:/bin"
            ${HELP2MAN} ${common} ${target})
    set(depends ${target})
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${run}
    COMMAND gzip -9nf ${page}
    DEPENDS ${depends}
    WORKING_DIRECTORY ${help_dir}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
