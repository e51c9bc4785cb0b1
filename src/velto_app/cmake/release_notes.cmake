# The release notes shown by the what's-new screen, linked in as notes_ReleaseNotes.
velto_embed(velto_app_lib notes_ReleaseNotes "${CMAKE_SOURCE_DIR}/lang/release_notes.md" TEXT)
