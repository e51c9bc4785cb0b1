# velto_embed(<target> <symbol> <file> [TEXT])
# Builds <file> into <target> as a read-only blob with the symbols <symbol>Data (start),
# <symbol>End (end) and <symbol>Size (32-bit byte count). A TEXT blob ends in one NUL byte
# that the size counts. The bytes are pulled in by the assembler, so fonts cost no
# generated C source.
function(velto_embed target symbol file)
  cmake_parse_arguments(ARG "TEXT" "" "" ${ARGN})
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S")
  set(nul "")
  if(ARG_TEXT)
    set(nul "    .byte 0\n")
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT
"    .section .rodata.${symbol},\"a\",@progbits
    .balign 16
    .global ${symbol}Data
    .global ${symbol}End
    .global ${symbol}Size
${symbol}Data:
    .incbin \"${abs}\"
${nul}${symbol}End:
    .balign 4
${symbol}Size:
    .long ${symbol}End - ${symbol}Data
    .section .note.GNU-stack,\"\",@progbits
")
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
