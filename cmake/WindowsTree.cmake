# A Windows tree: the stub (as a library and as the program) and the Windows
# tests that run under Wine (in the i686 tree a share of them and what the
# 32-bit bench needs of its width).
if(NOT VELLOX_RESGEN)
  message(FATAL_ERROR "Configure the project natively; it builds the Windows trees itself.")
endif()

find_library(VELLOX_ZLIB libz.a REQUIRED)
find_path(VELLOX_ZLIB_INCLUDE zlib.h REQUIRED)

# Small and self-contained: no exceptions, no RTTI, no unwind tables, sections
# for the linker to collect. No -fdata-sections: it moves large zero-filled
# statics into the file.
add_compile_options(-Wall -Wextra -Werror)
set(VELLOX_STUB_FLAGS -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -ffunction-sections -fno-stack-protector -fno-ident)

add_library(vellox_stub STATIC)
target_include_directories(vellox_stub PUBLIC ${PROJECT_SOURCE_DIR} ${VELLOX_ZLIB_INCLUDE})
target_link_libraries(vellox_stub PUBLIC ${VELLOX_ZLIB})
target_compile_definitions(vellox_stub PUBLIC NOMINMAX)
target_compile_options(vellox_stub PRIVATE ${VELLOX_STUB_FLAGS})

# vellox_stub_sources(FOLDER FILES...): the engine's files of FOLDER and the
# stub's own FILES into the stub library, in name order: the link order.
include(cmake/engine_sources.cmake)
function(vellox_stub_sources folder)
  set(files ${VELLOX_ENGINE_FILES})
  list(FILTER files INCLUDE REGEX "^${folder}/")
  list(TRANSFORM files REPLACE "^${folder}/" "")
  list(APPEND files ${ARGN})
  list(SORT files)
  target_sources(vellox_stub PRIVATE ${files})
endfunction()

add_subdirectory(startup)
add_subdirectory(resources)
add_subdirectory(extract)
add_subdirectory(format)
add_subdirectory(ui)
add_subdirectory(handoff)
add_subdirectory(run_after)

# The program: our own entry routine, no C runtime start-up code; its platform
# resources are the application manifest, the icon and the version resource.
enable_language(RC)
add_executable(stub WIN32 startup/entry.cpp ui/manifest.rc ui/identity.rc)
# The resource compiler's dependencies are not scanned: a new icon or manifest must rebuild them.
set_source_files_properties(ui/identity.rc PROPERTIES COMPILE_DEFINITIONS
  "VELLOX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};VELLOX_VERSION_MINOR=${PROJECT_VERSION_MINOR};VELLOX_VERSION_PATCH=${PROJECT_VERSION_PATCH}"
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/ui/vellox.ico)
set_source_files_properties(ui/manifest.rc PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/ui/stub.manifest)
set_target_properties(stub PROPERTIES OUTPUT_NAME ${VELLOX_STUB_NAME})
target_link_libraries(stub PRIVATE vellox_stub)
target_compile_options(stub PRIVATE ${VELLOX_STUB_FLAGS})
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(entry_symbol _VelloxEntry@0)
else()
  set(entry_symbol VelloxEntry)
endif()
target_link_options(stub PRIVATE -static -s -nostartfiles -Wl,-e,${entry_symbol}
  -Wl,--gc-sections -Wl,--no-insert-timestamp)
target_link_libraries(stub PRIVATE user32 gdi32 advapi32 kernel32 msvcrt)

# i686 zlib carries DWARF unwind tables that nothing reads (the stub has no
# exceptions and its aborts jump with __builtin_longjmp); a copy without them
# keeps a kilobyte out of the stub. It is linked before the original, which
# then supplies nothing. (x86_64 keeps its unwind data: Windows reads it.)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(stub_zlib ${CMAKE_CURRENT_BINARY_DIR}/libz-no-unwind.a)
  add_custom_command(OUTPUT ${stub_zlib}
    COMMAND ${VELLOX_TRIPLE}-objcopy --remove-section=.eh_frame ${VELLOX_ZLIB} ${stub_zlib}
    DEPENDS ${VELLOX_ZLIB} VERBATIM)
  add_custom_target(stub_zlib DEPENDS ${stub_zlib})
  add_dependencies(stub stub_zlib)
  target_link_libraries(stub PRIVATE ${stub_zlib})
endif()

# The build refuses a stub that imports anything but system DLLs, holds the
# header magic other than once, or holds a ZIP signature.
add_custom_command(TARGET stub POST_BUILD
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-stub $<TARGET_FILE:stub> ${VELLOX_TRIPLE}-objdump
  VERBATIM)

if(VELLOX_TESTS)
  enable_testing()
  add_subdirectory(tests)
  add_subdirectory(bench)
endif()
