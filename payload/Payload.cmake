# The payload archive: generated stand-in content (or TOBRI_CONTENT_DIR) plus the install
# script, zipped at build time and embedded by Application.cmake.

find_program(TOBRI_ZIP_PROGRAM zip REQUIRED)

if(TOBRI_CONTENT_DIR)
    foreach(name libipp_tqx.dylib Tobri.app data/presets data/mesh data/tutorials)
        if(NOT EXISTS "${TOBRI_CONTENT_DIR}/${name}")
            list(APPEND missingContent "${name}")
        endif()
    endforeach()
    if(missingContent)
        message(FATAL_ERROR "TOBRI_CONTENT_DIR '${TOBRI_CONTENT_DIR}' lacks: ${missingContent}")
    endif()
    file(GLOB_RECURSE contentFiles CONFIGURE_DEPENDS "${TOBRI_CONTENT_DIR}/*")
endif()

add_executable(tobri_payload_generator payload/generator/GeneratePayload.cpp)
target_compile_options(tobri_payload_generator PRIVATE -O2 -Wall -Wextra)

set(TOBRI_PAYLOAD_ZIP "${CMAKE_BINARY_DIR}/payload/data.zip")

add_custom_command(
    OUTPUT "${TOBRI_PAYLOAD_ZIP}"
    COMMAND bash "${CMAKE_SOURCE_DIR}/payload/build-payload.sh"
            "$<TARGET_FILE:tobri_payload_generator>"
            "${TOBRI_CONTENT_DIR}"
            "${CMAKE_SOURCE_DIR}/payload/installScript.sh"
            "${CMAKE_BINARY_DIR}/payload/stage"
            "${TOBRI_PAYLOAD_ZIP}"
    DEPENDS tobri_payload_generator
            "${CMAKE_SOURCE_DIR}/payload/build-payload.sh"
            "${CMAKE_SOURCE_DIR}/payload/installScript.sh"
            ${contentFiles}
    COMMENT "Packing the payload archive"
    VERBATIM)

add_custom_target(tobri_payload_zip DEPENDS "${TOBRI_PAYLOAD_ZIP}")
