# Outside libraries, each found once here and handed on as targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibArchive REQUIRED)
find_package(Iconv REQUIRED)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3>=3.4)
# Lua built as C++: a script error unwinds through our functions with their destructors run.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4-c++)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
# The frames of a Wayland desktop's screen cast.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
# What only the tests need (scripts/setup.sh installs it unless asked for the program alone).
if(VELTO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
# The recognition tests and bench_ocr shape columns with the fonts' vertical forms.
if(VELTO_BUILD_TESTS OR VELTO_BUILD_BENCH)
  pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
endif()

# readerwriterqueue is header-only.
find_path(READERWRITERQUEUE_INCLUDE_DIR readerwriterqueue/readerwriterqueue.h REQUIRED)
add_library(velto_readerwriterqueue INTERFACE)
target_include_directories(velto_readerwriterqueue SYSTEM INTERFACE "${READERWRITERQUEUE_INCLUDE_DIR}")

# MeCab: Debian ships the library without a CMake or pkg-config file.
find_path(MECAB_INCLUDE_DIR mecab.h REQUIRED)
find_library(MECAB_LIBRARY mecab REQUIRED)
add_library(velto_mecab INTERFACE)
target_include_directories(velto_mecab SYSTEM INTERFACE "${MECAB_INCLUDE_DIR}")
target_link_libraries(velto_mecab INTERFACE "${MECAB_LIBRARY}")

# OpenCV: the core module only.
find_path(OPENCV_CORE_INCLUDE_DIR opencv2/core.hpp PATHS /usr/include/opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
add_library(velto_opencv_core INTERFACE)
target_include_directories(velto_opencv_core SYSTEM INTERFACE "${OPENCV_CORE_INCLUDE_DIR}")
target_link_libraries(velto_opencv_core INTERFACE "${OPENCV_CORE_LIBRARY}")

# stb_image (libstb-dev) for reading PNG files in the benchmark and tests.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb REQUIRED)
add_library(velto_stb INTERFACE)
target_include_directories(velto_stb SYSTEM INTERFACE "${STB_INCLUDE_DIR}")
find_library(STB_LIBRARY stb)
if(STB_LIBRARY)
  target_link_libraries(velto_stb INTERFACE "${STB_LIBRARY}")
endif()

# X11 extensions used by the desktop integration.
add_library(velto_x11 INTERFACE)
target_link_libraries(velto_x11 INTERFACE X11::X11 X11::Xtst X11::Xfixes X11::Xext X11::Xrandr X11::Xi)

# Dear ImGui 1.92 from Debian's source package, unpacked by scripts/setup.sh.
set(IMGUI_DIR "${VELTO_DEPS_DIR}/imgui")
if(NOT EXISTS "${IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "Dear ImGui not found in ${IMGUI_DIR}: run scripts/setup.sh first")
endif()
add_library(imgui STATIC
  "${IMGUI_DIR}/imgui.cpp" "${IMGUI_DIR}/imgui_draw.cpp" "${IMGUI_DIR}/imgui_tables.cpp"
  "${IMGUI_DIR}/imgui_widgets.cpp" "${IMGUI_DIR}/imgui_demo.cpp"
  "${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp" "${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp"
  "${IMGUI_DIR}/backends/imgui_impl_glfw.cpp" "${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp")
target_include_directories(imgui SYSTEM PUBLIC "${IMGUI_DIR}" "${IMGUI_DIR}/backends" "${IMGUI_DIR}/misc/cpp" "${IMGUI_DIR}/misc/freetype")
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE)
target_link_libraries(imgui PUBLIC Freetype::Freetype PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})

# ONNX Runtime from its npm package, unpacked by scripts/setup.sh.
set(ORT_DIR "${VELTO_DEPS_DIR}/onnxruntime")
if(NOT EXISTS "${ORT_DIR}/lib/libonnxruntime.so")
  message(FATAL_ERROR "ONNX Runtime not found in ${ORT_DIR}: run scripts/setup.sh first")
endif()
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ORT_DIR}/lib/libonnxruntime.so"
  IMPORTED_NO_SONAME TRUE
  INTERFACE_INCLUDE_DIRECTORIES "${ORT_DIR}/include")
# Programs in the build tree find it where it was unpacked; installed ones beside them
# (cmake/VeltoInstall.cmake), so that they run for any user, wherever the prefix is.
set(CMAKE_BUILD_RPATH "${ORT_DIR}/lib")
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib/veltoscope")

# The OCR models go where the Resources role finds them in a build tree.
set(VELTO_MODELS_SOURCE "${VELTO_DEPS_DIR}/models/ppocr")
if(EXISTS "${VELTO_MODELS_SOURCE}/det.onnx")
  file(MAKE_DIRECTORY "${VELTO_BIN_DIR}/models")
  file(CREATE_LINK "${VELTO_MODELS_SOURCE}" "${VELTO_BIN_DIR}/models/ppocr" SYMBOLIC)
endif()
