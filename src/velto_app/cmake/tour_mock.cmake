# The guided tour's mock set, linked in as tour_TourMock (NUL-terminated).
velto_embed(velto_app_lib tour_TourMock "${CMAKE_CURRENT_SOURCE_DIR}/tour/tour_mock.yml" TEXT)
