# cmake -P script: writes the header and the assembler source that embed INPUT.
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "Cannot embed '${INPUT}': the file does not exist")
endif()

file(SIZE "${INPUT}" size)
set(symbol "tobri_embedded_${NAMESPACE}_${NAME}")

set(headerText "// Generated at build time; do not edit.
#pragma once

extern \"C\" const char ${symbol}[];

namespace ${NAMESPACE}
{
    inline constexpr const char* ${NAME} = ${symbol};
    inline constexpr int ${NAME}Size = ${size};
}
")

set(asmText "    .section .rodata
    .global ${symbol}
    .type ${symbol}, @object
    .balign 16
${symbol}:
    .incbin \"${INPUT}\"
    .size ${symbol}, . - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")

# Rewrite only what changed, so that an unchanged length recompiles nothing.
foreach(pair "HEADER;headerText" "ASM;asmText")
    list(GET pair 0 pathVar)
    list(GET pair 1 textVar)
    file(WRITE "${${pathVar}}.tmp" "${${textVar}}")
    file(COPY_FILE "${${pathVar}}.tmp" "${${pathVar}}" ONLY_IF_DIFFERENT)
    file(REMOVE "${${pathVar}}.tmp")
endforeach()
