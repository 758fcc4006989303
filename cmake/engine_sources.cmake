# The extraction engine and what it calls for the package, from the project's
# root: one list for the stub (each folder's CMakeLists.txt adds the files
# that are the stub's alone), the sanitizer tests (tests/native) and the
# benchmark's native build (bench/native), which compile it over the Win32
# layer of harness/win32.
set(VELLOX_ENGINE_FILES
  extract/aes_decrypt.cpp extract/central_entry.cpp extract/crc32.cpp extract/data_descriptor.cpp extract/decrypt.cpp
  extract/default_folder.cpp extract/end_record.cpp format/entry_name.cpp extract/file_time.cpp extract/inflate.cpp extract/input.cpp
  extract/known_folders.cpp
  extract/local_entry.cpp extract/output.cpp extract/overwrite.cpp extract/path_ops.cpp
  extract/progress.cpp extract/read_error.cpp extract/records.cpp extract/state.cpp
  extract/target_path.cpp extract/unsafe_name.cpp extract/volume.cpp extract/walker.cpp
  extract/written_files.cpp
  startup/abort.cpp startup/command_block.cpp startup/format.cpp startup/header.cpp
  startup/package.cpp startup/release.cpp startup/state.cpp startup/stub_crc.cpp
  resources/resource_store.cpp
  ui/message_box.cpp ui/pump.cpp ui/state.cpp ui/status_text.cpp)
