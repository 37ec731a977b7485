# cmake -P script: writes the header and the assembler source that embed INPUT.
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "Cannot embed '${INPUT}': the file does not exist")
endif()

file(SIZE "${INPUT}" size)
set(symbol "tobri_embedded_${NAMESPACE}_${NAME}")

set(headerText "// Generated at build time; do not edit.
#pragma once

// The bytes lie in a large-data section, after all other data, so that even gigabytes of them
// leave the code's own data within reach of 32-bit relocations; the code reaches them through
// a pointer next to its other data.
extern \"C\" const char* const ${symbol}_pointer;

namespace ${NAMESPACE}
{
    inline const char* const ${NAME} = ${symbol}_pointer;
    inline constexpr unsigned long long ${NAME}Size = ${size}ull;
}
")

set(asmText "    .section .lrodata,\"al\",@progbits
    .global ${symbol}
    .type ${symbol}, @object
    .balign 16
${symbol}:
    .incbin \"${INPUT}\"
    .size ${symbol}, . - ${symbol}

    .section .data.rel.ro,\"aw\",@progbits
    .global ${symbol}_pointer
    .type ${symbol}_pointer, @object
    .balign 8
${symbol}_pointer:
    .quad ${symbol}
    .size ${symbol}_pointer, 8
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
