# Warnings for our own code only.
function(velto_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# In sanitized builds every program keeps Mesa's GL driver loaded once it opens a window, so
# leak reports at exit can name the driver (cmake/sanitizers/keep_gl_driver_loaded.c).
function(velto_sanitized_program target)
  if(VELTO_SANITIZE)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/sanitizers/keep_gl_driver_loaded.c")
    target_link_options(${target} PRIVATE -Wl,--wrap=glfwCreateWindow)
  endif()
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
    velto_warnings(${exe})
    velto_sanitized_program(${exe})
    # A test that hangs fails after five minutes instead of holding the whole run.
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${rel}" TIMEOUT 900)
  endforeach()
endfunction()
