# Embeds a file's bytes in read-only data through the assembler's .incbin, which costs a fraction
# of a second and a few MB however large the file is (an array literal of 25 MB costs the compiler
# minutes and gigabytes). A generated header gives the bytes as `const char*` NAMESPACE::NAME and
# their length as the compile-time constant NAMESPACE::NAMESize.

set(TOBRI_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedBinaryScript.cmake")
set(TOBRI_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

function(tobri_embed_binary target)
    cmake_parse_arguments(ARG "" "NAMESPACE;NAME;FILE" "DEPENDS" ${ARGN})

    set(stem "${ARG_NAMESPACE}_${ARG_NAME}")
    set(header "${TOBRI_GENERATED_DIR}/${stem}.h")
    set(asm "${TOBRI_GENERATED_DIR}/${stem}.S")

    add_custom_command(
        OUTPUT "${header}" "${asm}"
        COMMAND "${CMAKE_COMMAND}"
                "-DINPUT=${ARG_FILE}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DNAME=${ARG_NAME}"
                "-DHEADER=${header}" "-DASM=${asm}"
                -P "${TOBRI_EMBED_SCRIPT}"
        DEPENDS "${ARG_FILE}" "${TOBRI_EMBED_SCRIPT}" ${ARG_DEPENDS}
        COMMENT "Embedding ${ARG_NAMESPACE}::${ARG_NAME}"
        VERBATIM)

    # The .S only names the file: reassemble whenever the file's bytes change.
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${ARG_FILE}")
    target_sources(${target} PRIVATE "${header}" "${asm}")
    target_include_directories(${target} PUBLIC "${TOBRI_GENERATED_DIR}")
endfunction()
