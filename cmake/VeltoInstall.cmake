# `cmake --install build --prefix PREFIX` lays out a copy of the program that any user can start:
#   PREFIX/bin/velto_app, PREFIX/bin/velto_cli, and PREFIX/bin/veltoscope, the product's command
#     (a link to velto_app);
#   PREFIX/lib/veltoscope/libonnxruntime.so.1, which the programs find through their run path,
#     relative to where they stand ($ORIGIN/../lib/veltoscope); the build tree keeps its own;
#   PREFIX/share/veltoscope: what ships with the programs and is only read (the folder installed
#     programs take it from): the OCR models under models/ppocr and THIRD-PARTY-NOTICES.md;
#   PREFIX/share/applications/<application id>.desktop and the icon in PREFIX/share/icons/hicolor.
# The interface texts and fonts are built into the programs. Which install mode a copy is in
# follows from the prefix: under /usr a package, under /usr/local or /opt all users, anywhere
# else (~/.local) the current user.
set(velto_install_lib "lib/veltoscope")

install(TARGETS velto_app velto_cli RUNTIME DESTINATION bin)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install")
file(CREATE_LINK velto_app "${CMAKE_BINARY_DIR}/install/veltoscope" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/install/veltoscope" DESTINATION bin)

# The library names itself libonnxruntime.so.1, the name the programs ask for.
install(FILES "${ORT_DIR}/lib/libonnxruntime.so" DESTINATION "${velto_install_lib}" RENAME libonnxruntime.so.1)

set(velto_model_files "")
foreach(f IN ITEMS det.onnx rec.onnx japan_dict.txt models_version.txt zh_rec.onnx zh_dict.txt)
  if(EXISTS "${VELTO_MODELS_SOURCE}/${f}")
    list(APPEND velto_model_files "${VELTO_MODELS_SOURCE}/${f}")
  endif()
endforeach()
if(velto_model_files)
  install(FILES ${velto_model_files} DESTINATION share/veltoscope/models/ppocr)
else()
  message(WARNING "No OCR models in ${VELTO_MODELS_SOURCE} (scripts/setup.sh fetches them): an install would not recognise text")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md" DESTINATION share/veltoscope)

# The entry starts the installed velto_app by its full path: ~/.local/bin is not on every
# desktop session's PATH.
install(CODE "
  get_filename_component(velto_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  message(STATUS \"Installing: the desktop entry and icons under \$ENV{DESTDIR}\${velto_prefix}/share\")
  execute_process(COMMAND \"$<TARGET_FILE:velto_desktop_files>\" \"\$ENV{DESTDIR}\${velto_prefix}/share\"
                          \"\${velto_prefix}/bin/velto_app\" RESULT_VARIABLE velto_result)
  if(NOT velto_result EQUAL 0)
    message(FATAL_ERROR \"The desktop entry was not written\")
  endif()
")
