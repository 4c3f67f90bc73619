# The libraries the crash reporter opens when it needs them instead of linking them (libcurl to
# send a report, libzip to archive it): each is opened by the soname of the library found here,
# so that the one loaded at run time is the one the build's headers describe.

# Sets <variable> to the soname recorded in the shared library <file>.
function(wardline_read_soname variable file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file}
        OUTPUT_VARIABLE dynamic_section RESULT_VARIABLE objdump_result)
    if(NOT objdump_result EQUAL 0 OR NOT dynamic_section MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "The soname of ${file} cannot be read")
    endif()
    set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

wardline_read_soname(WARDLINE_CURL_SONAME ${CURL_LINK_LIBRARIES})
wardline_read_soname(WARDLINE_ZIP_SONAME ${LIBZIP_LINK_LIBRARIES})
