# Read by cpack (CPACK_PROJECT_CONFIG_FILE). The helpers that travel inside
# the programs (the JBIG2 encoder, the PDF library, the OCR helper) run on the
# installed system too, so the libraries they link are dependencies of the
# package as much as those of the programs: dpkg-shlibdeps reads the programs
# and the helpers together (PIXDOC_HELPER_FILES) and its list joins the
# declared Depends.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/helper-shlibdeps")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "Source: pixdoc\n\nPackage: pixdoc\nArchitecture: any\n")
  execute_process(
    COMMAND dpkg-shlibdeps -O ${PIXDOC_HELPER_FILES}
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors
    RESULT_VARIABLE shlibdeps_result)
  if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "pixdoc: dpkg-shlibdeps on the helpers failed: ${shlibdeps_errors}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
