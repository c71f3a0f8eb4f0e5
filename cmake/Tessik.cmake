# Shared build helpers for every component.

# TESSIK_SANITIZE: sanitizers for every target, as a -fsanitize= list (address,undefined or
# thread); any finding fails the run instead of scrolling past.
set(TESSIK_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
if(TESSIK_SANITIZE)
  add_compile_options(-fsanitize=${TESSIK_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TESSIK_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's instrumented coroutine frames trip a false mismatched-delete warning in Asio, its
    # thread sanitizer warns of the standard library's fences, which it cannot follow, and the
    # instrumentation hides initialisations from its flow analysis (Beast's optional sizes).
    add_compile_options(-Wno-mismatched-new-delete -Wno-tsan -Wno-maybe-uninitialized)
  endif()
endif()

# TESSIK_FUZZ: libFuzzer targets of the readers of outside input, built with clang in a
# build folder of their own (CC=clang CXX=clang++ cmake -B build-fuzz -DTESSIK_FUZZ=ON);
# every target is instrumented for coverage and checked by AddressSanitizer and UBSan.
option(TESSIK_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(TESSIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSIK_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tessik_fuzz_target(NAME <name> SOURCES <files...> LIBS <libs...>): one libFuzzer program,
# built only with TESSIK_FUZZ; run it with a corpus folder, e.g. `build-fuzz/.../<name> corpus/`.
function(tessik_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSIK_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()

# TESSIK_WERROR: warnings fail development builds only; a Release build (a packager's first
# step) must not fail on a new compiler's false positive at -O3.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(TESSIK_WERROR_DEFAULT OFF)
else()
  set(TESSIK_WERROR_DEFAULT ON)
endif()
option(TESSIK_WERROR "Treat compiler warnings as errors" ${TESSIK_WERROR_DEFAULT})

# Strict warnings on our own code only (third-party headers come in as SYSTEM).
function(tessik_warnings target)
  if(TESSIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wimplicit-fallthrough -Wno-missing-field-initializers)
endfunction()

# Under a sanitizer every test runs with leak detection on; a probe preloaded into a
# sanitized app is not the first library loaded, which the address sanitizer would refuse.
set(TESSIK_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0;UBSAN_OPTIONS=print_stacktrace=1")
# Cases that make a process die by a signal on purpose need those signals to reach the
# process's own handlers, not the sanitizer's.
set(TESSIK_CRASH_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0;UBSAN_OPTIONS=print_stacktrace=1;TSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0")
# Programs that bring up the X and OpenGL stack (Qt Quick on Xvfb with Mesa) exit with
# blocks still held by libdbus and by Mesa's driver, which is unloaded by then so its
# frames cannot even be named for a suppression. Leak detection is off for those alone;
# the same code is checked for leaks by the tests that run it without a display.
set(TESSIK_DISPLAY_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0;UBSAN_OPTIONS=print_stacktrace=1")

# tessik_display_test_environment(<tests...>): the sanitizer environment of tests that
# run a program on a display, for tests registered with add_test.
function(tessik_display_test_environment)
  if(TESSIK_SANITIZE)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${TESSIK_DISPLAY_TEST_ENVIRONMENT}")
  endif()
endfunction()

# tessik_test(NAME <name> SOURCES <files...> LIBS <libs...> LABELS <labels...> [CRASH_TESTS <regex>]
#             [ON_DISPLAY] [ENVIRONMENT_MODIFICATION <VAR=set:value>...])
# One GoogleTest executable registered with ctest, its cases discovered individually.
# CRASH_TESTS names the cases that crash a process on purpose; ON_DISPLAY marks cases that
# run a program on a display; ENVIRONMENT_MODIFICATION changes every case's environment
# (as the ctest property of that name, beside the sanitizer's).
include(GoogleTest)
function(tessik_test)
  cmake_parse_arguments(T "ON_DISPLAY" "NAME;TIMEOUT;CRASH_TESTS" "SOURCES;LIBS;LABELS;ENVIRONMENT_MODIFICATION" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  tessik_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tessik_testing GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
  # The labels are set once the cases are known: a list value given through PROPERTIES
  # above would reach the cases split, leaving them only the first label.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${labels_script} "set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n")
  if(T_ENVIRONMENT_MODIFICATION)
    file(APPEND ${labels_script}
      "set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION \"${T_ENVIRONMENT_MODIFICATION}\")\n")
  endif()
  if(TESSIK_SANITIZE)
    if(T_ON_DISPLAY)
      set(environment "${TESSIK_DISPLAY_TEST_ENVIRONMENT}")
    else()
      set(environment "${TESSIK_SANITIZER_ENVIRONMENT}")
    endif()
    file(APPEND ${labels_script}
      "set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n")
    if(T_CRASH_TESTS)
      file(APPEND ${labels_script}
        "set(crash_tests \${${T_NAME}_TESTS})\n"
        "list(FILTER crash_tests INCLUDE REGEX \"${T_CRASH_TESTS}\")\n"
        "if(crash_tests)\n"
        "  set_tests_properties(\${crash_tests} PROPERTIES ENVIRONMENT \"${TESSIK_CRASH_TEST_ENVIRONMENT}\")\n"
        "endif()\n")
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
