# Writes quire.pc at install time for the prefix being installed into.
# Called from the install script with QUIRE_PC_TEMPLATE, QUIRE_PC_OUTPUT,
# QUIRE_PC_LIBDIR, QUIRE_PC_INCLUDEDIR, QUIRE_PC_VERSION, QUIRE_PC_LIBS and
# QUIRE_PC_LIBS_PRIVATE set.

# A folder given relative to the prefix stays relative to ${prefix} in the file.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${QUIRE_PC_${dir}}")
    set(QUIRE_PC_${dir}_ENTRY "${QUIRE_PC_${dir}}")
  else()
    set(QUIRE_PC_${dir}_ENTRY "\${prefix}/${QUIRE_PC_${dir}}")
  endif()
endforeach()
set(QUIRE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${QUIRE_PC_TEMPLATE}" "${QUIRE_PC_OUTPUT}" @ONLY)
