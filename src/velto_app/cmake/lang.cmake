# Interface texts: every lang/<code>/<area>.lang becomes a NUL-terminated blob named
# velto_lang_<code>_<area> (velto_lang_en__language for lang/en/_language.lang). Nothing is
# read from disk at run time.
file(GLOB velto_lang_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/lang/*/*.lang")
foreach(lang_file IN LISTS velto_lang_files)
  get_filename_component(lang_area "${lang_file}" NAME_WE)
  get_filename_component(lang_dir "${lang_file}" DIRECTORY)
  get_filename_component(lang_code "${lang_dir}" NAME)
  velto_embed(velto_app_lib "velto_lang_${lang_code}_${lang_area}" "${lang_file}" TEXT)
endforeach()
