# Warnings for our own code only; CI and scripts/test.sh make them errors (third-party code,
# such as Dear ImGui's sources, never gets these flags).
option(VELTO_WERROR "Treat warnings in our own code as errors" OFF)
function(velto_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VELTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# In sanitized builds every program keeps Mesa's GL driver loaded once it opens a window, so
# leak reports at exit can name the driver (cmake/sanitizers/keep_gl_driver_loaded.c).
function(velto_sanitized_program target)
  if(VELTO_SANITIZE)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/sanitizers/keep_gl_driver_loaded.c")
    target_link_options(${target} PRIVATE -Wl,--wrap=glfwCreateWindow)
  endif()
endfunction()

# Unity builds: a target's sources are compiled in batches, one compiler run for several files,
# so the heavy headers (the standard library, GoogleTest, fmt, JSON, ImGui) are parsed once per
# batch instead of once per file; it more than halves a cold build. Off for work that rebuilds
# one file at a time: -DVELTO_UNITY_BUILD=OFF.
option(VELTO_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VELTO_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")

# Files that include Xlib are batched only with each other: its macros (None, Bool, Status,
# Success, True...) would break the headers of the other files in a batch. Files that choose
# GLFW's native functions (GLFW_EXPOSE_NATIVE_*, read when glfw3native.h is first included) or
# GL through libepoxy (its declarations clash with GL/gl.h) stay alone, and so do those of
# Xlib's internals (Xlibint.h defines min and max as macros).
function(velto_unity target)
  if(NOT VELTO_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its .cpp files, so GCC takes them for headers and warns about every class
  # there that uses a type of the file's anonymous namespace; that is right in a .cpp file.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(plain 0)
  set(xlib 0)
  foreach(f IN LISTS sources)
    if(NOT IS_ABSOLUTE "${f}")
      set(f "${dir}/${f}")
    endif()
    if(f MATCHES "\\.(cpp|c)$" AND EXISTS "${f}")
      file(STRINGS "${f}" alone REGEX "^#(include [<\"](epoxy/|X11/Xlibint\\.h)|define GLFW_EXPOSE_NATIVE)")
      file(STRINGS "${f}" includesXlib REGEX "^#include [<\"](X11/|epoxy/glx|.*(x11_platform|x11_client|x11_errors|x11_text_linux|x11_test_helpers|tray_menu_linux|private_x_helpers|private_x_server|app_session)\\.h)")
      # Among the Xlib files, a using-directive for one of our namespaces makes Xlib's Display
      # ambiguous with ours for every X header read after it, and cpp-httplib's declarations
      # break on Xlib's macros: such files stay alone too.
      file(STRINGS "${f}" notWithXlib REGEX "^(using namespace Velto|#include [<\"](httplib|.*loopback_server|.*anki_connect_server)\\.h)")
      if(alone OR (includesXlib AND notWithXlib))
        set_source_files_properties("${f}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        continue()
      elseif(includesXlib)
        math(EXPR batch "${xlib} / ${VELTO_UNITY_BATCH_SIZE}")
        math(EXPR xlib "${xlib} + 1")
        set(group "xlib_${batch}")
      else()
        math(EXPR batch "${plain} / ${VELTO_UNITY_BATCH_SIZE}")
        math(EXPR plain "${plain} + 1")
        set(group "${batch}")
      endif()
      set_source_files_properties("${f}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}")
    endif()
  endforeach()
endfunction()

# velto_library(<name> <folder...>): a static library of every .cpp below the folders.
# New files join by being added to a folder; no list to edit.
function(velto_library name)
  set(sources "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.c")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  velto_warnings(${name})
  velto_unity(${name})
endfunction()

# Test code is compiled with line tables only and without optimisation; the code under test
# keeps its own flags. Optimising test code cost a tenth of its compiler time and bought nothing:
# the work of a test is done in the code it calls. Under the sanitizers, test code keeps
# AddressSanitizer (its memory errors fail the test) but not UndefinedBehaviorSanitizer, whose
# checks of every expanded assertion took a third of the test code's compiler time; the code
# under test keeps both.
function(velto_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  if(VELTO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# velto_test_folder(<folder> <libraries...>): one GoogleTest program for each folder of
# *_test.cpp files below <folder> (its own files included), registered with ctest.
function(velto_test_folder folder)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  set(dirs "")
  foreach(t IN LISTS tests)
    get_filename_component(d "${t}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(GLOB files CONFIGURE_DEPENDS "${d}/*_test.cpp" "${d}/*_helpers.cpp")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${d}")
    string(REPLACE "/" "_" exe "${rel}_tests")
    add_executable(${exe} ${files})
    target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${exe} PRIVATE
      VELTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VELTO_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
      VELTO_SHARED_DATA_DIR="${VELTO_SHARED_DATA_DIR}"
      VELTO_BIN_DIR="${VELTO_BIN_DIR}"
      VELTO_DEPS_DIR="${VELTO_DEPS_DIR}")
    velto_test_code(${exe})
    velto_warnings(${exe})
    velto_unity(${exe})
    set_target_properties(${exe} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"support/unity_prelude.h\"")
    velto_sanitized_program(${exe})
    # A test that hangs fails after fifteen minutes instead of holding the whole run. The tests that
    # load the models keep the runtime's telemetry off as the program does: left on, each such
    # process leaves a log named after its process number in /tmp.
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${rel}" TIMEOUT 900
      ENVIRONMENT "ORT_DISABLE_TELEMETRY=1")
  endforeach()
endfunction()
