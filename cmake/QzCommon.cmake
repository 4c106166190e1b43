# Common compile settings and helpers of the suite.

add_compile_options(-Wall -Wextra)
# CI builds with the compiler the code was checked with and makes every warning an error there
# (QZ_WERROR=ON in its environment). Other builds keep warnings as warnings: a newer compiler's
# new warnings must not stop a user's build.
if("$ENV{QZ_WERROR}" STREQUAL "ON")
  add_compile_options(-Werror)
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
else()
  # The hardening Debian builds its packages with: a stack guard in every function with a
  # local array or address-taken local, checked copies where the size is known (glibc needs
  # optimisation for that), ...
  add_compile_options(-fstack-protector-strong
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
# ... relocations read-only after start-up and resolved at once, and position-independent
# executables (with CMAKE_POSITION_INDEPENDENT_CODE), in every build.
add_link_options(-Wl,-z,relro,-z,now)
include(CheckPIESupported)
check_pie_supported()

get_filename_component(QZ_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The environment every test runs in: headless Qt, a private runtime folder,
# sanitizer settings with the suppressions of third-party leaks. Tests start through a
# small wrapper that sets it, since CTest's ENVIRONMENT property cannot carry a list
# through test discovery.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(QZ_TEST_WRAPPER ${CMAKE_BINARY_DIR}/qz-test-env.sh)
file(CONFIGURE OUTPUT ${QZ_TEST_WRAPPER} CONTENT [=[#!/bin/sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="@CMAKE_BINARY_DIR@/xdg-runtime"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=@CMAKE_CURRENT_LIST_DIR@/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QZ_APP_DIR="@CMAKE_BINARY_DIR@/app"
export QZ_SOURCE_DIR="@QZ_SOURCE_DIR@"
exec "$@"
]=] @ONLY)
file(CHMOD ${QZ_TEST_WRAPPER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The same environment as a list, for plain add_test() tests
# (set_tests_properties(... ENVIRONMENT "${QZ_TEST_ENV}")).
set(QZ_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "QZ_APP_DIR=${CMAKE_BINARY_DIR}/app"
  "QZ_SOURCE_DIR=${QZ_SOURCE_DIR}"
)

# qz_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable; its cases are listed to CTest one by one when the tests run.
function(qz_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${QZ_TEST_WRAPPER})
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qz_drawn_pictures(<target> <resource name> TOOL <tool target> FOLDER <output folder>
#                   PREFIX <resource prefix> FILES <file names...>)
# Runs a drawing tool of ours at build time (headless) into the output folder and adds the
# pictures it draws to the target as Qt resources under the prefix.
function(qz_drawn_pictures target resource)
  cmake_parse_arguments(ARG "" "TOOL;FOLDER;PREFIX" "FILES" ${ARGN})
  set(files)
  foreach(name ${ARG_FILES})
    list(APPEND files ${ARG_FOLDER}/${name})
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:${ARG_TOOL}> ${ARG_FOLDER}
    DEPENDS ${ARG_TOOL}
    COMMENT "Drawing ${resource}"
    VERBATIM)
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} ${resource} PREFIX ${ARG_PREFIX} BASE ${ARG_FOLDER} FILES ${files})
endfunction()

# qz_add_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [INSTRUMENT <targets>] CORPUS <folder>)
# One libFuzzer entry point (LLVMFuzzerTestOneInput) over the sources: with QZ_FUZZ (clang) the
# fuzzer fuzz_<name> in build/fuzz/, its code and the INSTRUMENT libraries with coverage; with
# the tests the replay of the stored corpus as the test <name>_fuzz_corpus_replay.
function(qz_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;INCLUDES;INSTRUMENT" ${ARGN})
  if(QZ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "QZ_FUZZ needs clang (CXX=clang++)")
    endif()
    foreach(lib ${ARG_INSTRUMENT})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${ARG_INCLUDES})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
  if(QZ_BUILD_TESTS)
    add_executable(replay_${name}_corpus ${ARG_SOURCES} ${QZ_SOURCE_DIR}/cmake/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name}_corpus PRIVATE ${ARG_LIBS})
    target_include_directories(replay_${name}_corpus PRIVATE ${ARG_INCLUDES})
    set_target_properties(replay_${name}_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name}_fuzz_corpus_replay COMMAND replay_${name}_corpus ${ARG_CORPUS})
    set_tests_properties(${name}_fuzz_corpus_replay PROPERTIES ENVIRONMENT "${QZ_TEST_ENV}" TIMEOUT 300)
  endif()
endfunction()

# The staged program folder finds its own libraries through $ORIGIN only, never through the
# build folder's path: every executable and library that lands in the program folder is built
# with the install run path. Tests and tools elsewhere in the build keep the build folder's
# paths so that they find the libraries they link. Runs when the top folder has been read.
function(qz_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qz_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(qz_stage_run_path)
  qz_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(out ${t} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(out STREQUAL QZ_APP_DIR)
      set_target_properties(${t} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
  # The staged binaries carry $ORIGIN only and the hardening of the build; the release build
  # also its stack guards and checked copies.
  if(QZ_BUILD_TESTS)
    set(release_check "")
    if(NOT QZ_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
      set(release_check --release)
    endif()
    add_test(NAME staged_binaries_hardened
      COMMAND sh ${QZ_SOURCE_DIR}/scripts/check-binaries.sh ${QZ_APP_DIR} ${release_check})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qz_stage_run_path)
