# The two embedded fonts. The Japanese face is taken out of Debian's CJK collection at build
# time and cut down to the characters the recognition model and the dictionary can produce;
# DejaVu Sans answers the Latin, Greek and Cyrillic the Japanese face lacks.
set(VELTO_CJK_COLLECTION "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" CACHE FILEPATH
  "Font collection whose face 0 is the Japanese face")
set(VELTO_FALLBACK_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
  "Latin, Greek and Cyrillic fallback font")
foreach(font_file IN ITEMS "${VELTO_CJK_COLLECTION}" "${VELTO_FALLBACK_FONT}")
  if(NOT EXISTS "${font_file}")
    message(FATAL_ERROR "${font_file} is missing: run scripts/setup.sh (fonts-noto-cjk, fonts-dejavu-core)")
  endif()
endforeach()

# Debian's own interpreter: fontTools comes from python3-fonttools, not from a private Python.
find_program(VELTO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VELTO_SYSTEM_PYTHON)
  find_program(VELTO_SYSTEM_PYTHON python3 REQUIRED)
endif()

set(velto_font_text_files "")
foreach(text_file IN ITEMS "${VELTO_MODELS_SOURCE}/japan_dict.txt" "/usr/share/edict/edict.utf8")
  if(EXISTS "${text_file}")
    list(APPEND velto_font_text_files "${text_file}")
  endif()
endforeach()

# Cutting the face takes about half a minute of CPU. Several builds of one checkout (the test
# run's plain and sanitized builds) can share the cut face through a folder that keeps it under
# a hash of its inputs; without one, each build cuts its own.
set(VELTO_FONT_CACHE_DIR "" CACHE PATH "Folder that keeps the cut Japanese face for other builds (empty: none)")
set(velto_font_cache_args "")
if(VELTO_FONT_CACHE_DIR)
  set(velto_font_cache_args --cache "${VELTO_FONT_CACHE_DIR}")
endif()

set(velto_japanese_font "${CMAKE_CURRENT_BINARY_DIR}/fonts/NotoSansCJKjp-Regular-subset.otf")
add_custom_command(
  OUTPUT "${velto_japanese_font}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/fonts"
  COMMAND "${VELTO_SYSTEM_PYTHON}" "${CMAKE_SOURCE_DIR}/scripts/make_japanese_font.py" ${velto_font_cache_args}
          "${VELTO_CJK_COLLECTION}" 0 "${velto_japanese_font}" ${velto_font_text_files}
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/make_japanese_font.py" "${VELTO_CJK_COLLECTION}" ${velto_font_text_files}
  COMMENT "Extracting the Japanese font face"
  VERBATIM)
add_custom_target(velto_japanese_font DEPENDS "${velto_japanese_font}")
add_dependencies(velto_app_lib velto_japanese_font)

velto_embed(velto_app_lib font_FontNotoSans "${velto_japanese_font}")
velto_embed(velto_app_lib font_FontFallback "${VELTO_FALLBACK_FONT}")
