# The host tree: Linux programs, host tests, and the two Windows sub-builds.
include(ExternalProject)
include(GNUInstallDirs)
enable_testing()

add_compile_options(-Wall -Wextra -Werror)

# OFF: the product alone (builder, stubs, manual page, completion), as the demo
# and the release build it; the tests, the native tree and the bench are left out.
option(VELLOX_TESTS "Build the tests, the native engine tree and the bench" ON)

add_subdirectory(resources)
add_subdirectory(builder)
add_subdirectory(packaging)

# Both build the Windows tests (with VELLOX_TESTS), which make packages with
# the builder: the x86_64 tree all of them, run under Wine; the i686 tree a
# share of them, run through stub32.exe under the 32-bit Wine
# (scripts/setup-wine32).
set(tests_args -DVELLOX_TESTS=${VELLOX_TESTS})
if(VELLOX_TESTS)
  list(APPEND tests_args -DVELLOX_BUILDER=$<TARGET_FILE:vellox-sfx>)
endif()
foreach(arch i686 x86_64)
  if(arch STREQUAL "i686")
    set(tree win32)
    set(stub stub32)
  else()
    set(tree win64)
    set(stub stub64)
  endif()
  ExternalProject_Add(${tree}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${tree}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-${arch}.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DVELLOX_RESGEN=$<TARGET_FILE:vellox-resgen>
      -DVELLOX_STUB_NAME=${stub}
      ${tests_args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS vellox-resgen vellox-sfx
    USES_TERMINAL_BUILD ON)
endforeach()

set(VELLOX_STUB32 ${PROJECT_BINARY_DIR}/win32/stub32.exe)
set(VELLOX_STUB64 ${PROJECT_BINARY_DIR}/win64/stub64.exe)

# Both stubs are installed where the builder (builder/CMakeLists.txt) looks for
# stub32.exe; the build tree keeps copies at the same place relative to
# builder/vellox-sfx.
install(FILES ${VELLOX_STUB32} ${VELLOX_STUB64} DESTINATION ${CMAKE_INSTALL_DATADIR}/vellox)
set(stub_copies ${PROJECT_BINARY_DIR}/builder/${VELLOX_STUB_DIR})
add_custom_target(stub_copies ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stub_copies}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELLOX_STUB32} ${VELLOX_STUB64} ${stub_copies}
  VERBATIM)
add_dependencies(stub_copies win32 win64)

if(NOT VELLOX_TESTS)
  return()
endif()

# The extraction engine on Linux under the sanitizers and libFuzzer: clang.
ExternalProject_Add(native
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/native
  BINARY_DIR ${PROJECT_BINARY_DIR}/native
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=clang
    -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DVELLOX_RESGEN=$<TARGET_FILE:vellox-resgen>
    -DVELLOX_VERSION=${PROJECT_VERSION}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS vellox-resgen
  USES_TERMINAL_BUILD ON)

add_subdirectory(tests)
add_subdirectory(bench)

# One CTest run covers the Windows and the native engine tests too. The i686
# ones only where the 32-bit Wine runs; elsewhere a skipped test says why.
file(WRITE ${PROJECT_BINARY_DIR}/win64-tests.cmake "subdirs(\"${PROJECT_BINARY_DIR}/win64\")\n")
file(WRITE ${PROJECT_BINARY_DIR}/win32-tests.cmake "\
execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/scripts/wine32-check\" RESULT_VARIABLE wine32_missing
  OUTPUT_VARIABLE wine32_reason OUTPUT_STRIP_TRAILING_WHITESPACE)
if(wine32_missing)
  message(\"\${wine32_reason}\")
  add_test(win32.unavailable \"${PROJECT_SOURCE_DIR}/scripts/wine32-check\")
  set_tests_properties(win32.unavailable PROPERTIES SKIP_RETURN_CODE 77 LABELS \"windows;win32\")
else()
  subdirs(\"${PROJECT_BINARY_DIR}/win32\")
endif()
")
file(WRITE ${PROJECT_BINARY_DIR}/native-tests.cmake "subdirs(\"${PROJECT_BINARY_DIR}/native\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/win64-tests.cmake
  ${PROJECT_BINARY_DIR}/win32-tests.cmake ${PROJECT_BINARY_DIR}/native-tests.cmake)
