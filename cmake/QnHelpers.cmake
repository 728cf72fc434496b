# Shared build helpers.

# qn_module_wanted(<dir> <out>): whether QN_MODULES_ONLY (when set) names <dir>.
function(qn_module_wanted dir out)
  set(${out} TRUE PARENT_SCOPE)
  if(QN_MODULES_ONLY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(NOT rel IN_LIST QN_MODULES_ONLY)
      set(${out} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# qn_add_module_dirs(<dirs...>): adds, in the order given, every folder that
# is wanted and already has a CMakeLists.txt.
macro(qn_add_module_dirs)
  foreach(_qn_dir ${ARGN})
    qn_module_wanted(${_qn_dir} _qn_wanted)
    if(_qn_wanted AND EXISTS ${_qn_dir}/CMakeLists.txt)
      add_subdirectory(${_qn_dir})
    endif()
  endforeach()
endmacro()

# qn_add_child_dirs(): the same for every child folder of the current one.
macro(qn_add_child_dirs)
  file(GLOB _qn_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qn_children)
  qn_add_module_dirs(${_qn_children})
endmacro()

# qn_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest program, its cases registered one by one with CTest. Every
# case runs through scripts/test-env: headless Qt, "C" locale and a fresh
# HOME and QN_WINDOWS_DIR, so no test ever sees the user's own files.
function(qn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Header-only helpers every module's tests may use (testing/qntest/).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/test-env)
  set(_labels ${T_LABELS})
  if(NOT _labels)
    set(_labels unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${_labels}" TIMEOUT 300)
endfunction()

# qn_add_bench(<area> SOURCES <files...> LIBS <targets...>)
# Builds bin/bench_<area> with the `benchmarks` target only (`make bench`),
# so the test build never waits for benchmark programs.
function(qn_add_bench area)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${area} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(bench_${area} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks bench_${area})
endfunction()

# qn_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer program bin/fuzz_<name>; its seeds live in fuzz/<name>/seeds.
function(qn_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
endfunction()

# qn_add_tests_per_file(<prefix> <dir> LIBS <targets...>)
# Every <dir>/test_<area>.cpp becomes its own test program <prefix>_<area>_tests,
# linked with <dir>/support/*.cpp, so areas built side by side never block
# each other's tests.
function(qn_add_tests_per_file prefix dir)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(area ${t} NAME_WE)
    string(REGEX REPLACE "^test_" "" area ${area})
    qn_add_test(${prefix}_${area}_tests SOURCES ${t} ${support} LIBS ${P_LIBS})
    target_include_directories(${prefix}_${area}_tests PRIVATE ${dir})
  endforeach()
endfunction()

# qn_add_plugin(<name> SOURCES <files...> LIBS <targets...> [LINKABLE])
# A run-time plug-in: bin/<name>.so, loaded by path with dlopen and found by
# the folder scans that look beside the programs (the system's libraries are
# in lib/, so those scans meet only plug-ins). Only the extern "C" entry
# points (and, for LINKABLE libraries, the classes marked for export) are
# visible. A LINKABLE plug-in is also linked by other plug-ins at load time,
# so it keeps the usual lib<name>.so file name the linker expects, and the
# plug-ins that link it find it beside them ($ORIGIN).
function(qn_add_plugin name)
  cmake_parse_arguments(P "LINKABLE" "" "SOURCES;LIBS" ${ARGN})
  if(P_LINKABLE)
    add_library(${name} SHARED ${P_SOURCES})
    set_property(GLOBAL APPEND PROPERTY QN_LINKABLE_PLUGINS ${name})
  else()
    add_library(${name} MODULE ${P_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    BUILD_RPATH "$ORIGIN/../lib;$ORIGIN"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT TARGET plugins)
    add_custom_target(plugins)
  endif()
  add_dependencies(plugins ${name})
endfunction()
