# ftpvarto_version_info(TARGET DESCRIPTION): stamps the project version into a
# program or library so that GetFileVersionStr can read it back: a version
# resource on Windows, an ELF note on Linux.
if(WIN32)
  enable_language(RC)
endif()

function(ftpvarto_version_info target description)
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(WIN32)
    if(type STREQUAL "SHARED_LIBRARY")
      set(FILE_TYPE VFT_DLL)
      set(ORIGINAL_NAME "${output_name}.dll")
    else()
      set(FILE_TYPE VFT_APP)
      set(ORIGINAL_NAME "${output_name}.exe")
    endif()
    set(DESCRIPTION "${description}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
  else()
    set(note ${PROJECT_SOURCE_DIR}/platform/posix/version_note.c)
    target_sources(${target} PRIVATE ${note})
    set_property(SOURCE ${note} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS
      "FTPVARTO_VERSION_MS=${PROJECT_VERSION_MAJOR}*65536+${PROJECT_VERSION_MINOR}"
      "FTPVARTO_VERSION_LS=${PROJECT_VERSION_PATCH}*65536+${PROJECT_VERSION_TWEAK}")
  endif()
endfunction()
