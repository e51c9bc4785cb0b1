# The list of third-party parts: built in for the licence screens (notes_ThirdPartyNotices) and
# copied next to the programs, where the screens say it is.
velto_embed(velto_app_lib notes_ThirdPartyNotices "${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md" TEXT)
configure_file("${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md" "${VELTO_BIN_DIR}/THIRD-PARTY-NOTICES.md" COPYONLY)
