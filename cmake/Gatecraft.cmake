# Helpers that turn the source folders into libraries and tests by naming rule,
# so adding a file never means editing a shared list.

set(GATECRAFT_ALL_SUBSYSTEMS "" CACHE INTERNAL "")

function(_gatecraft_split_sources dir out_core out_ui)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(core "")
  set(ui "")
  foreach(f IN LISTS all)
    get_filename_component(n ${f} NAME)
    if(n MATCHES "^TF" OR n MATCHES "_qt\\.cpp$")
      list(APPEND ui ${f})
    elseif(WIN32 AND n MATCHES "_(posix|openssl)\\.cpp$")
      # Adapters of the other system are left out of the build.
    elseif(NOT WIN32 AND n MATCHES "_win32\\.cpp$")
    else()
      list(APPEND core ${f})
    endif()
  endforeach()
  set(${out_core} ${core} PARENT_SCOPE)
  set(${out_ui} ${ui} PARENT_SCOPE)
endfunction()

# gatecraft_subsystem(name DEPS other...) makes gc_<name> (core, no Qt) and,
# with the UI on, gc_<name>_ui (windows and Qt adapters, linking core and Qt).
function(gatecraft_subsystem name)
  cmake_parse_arguments(S "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  _gatecraft_split_sources(${dir} core ui)

  set(core_deps "")
  set(ui_deps "")
  foreach(d IN LISTS S_DEPS)
    list(APPEND core_deps gc_${d})
    list(APPEND ui_deps gc_${d}_ui)
  endforeach()

  if(core)
    add_library(gc_${name} STATIC ${core})
    target_include_directories(gc_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gc_${name} PUBLIC ${core_deps} pugixml::pugixml ${GATECRAFT_PLATFORM_LIBS})
  else()
    add_library(gc_${name} INTERFACE)
    target_include_directories(gc_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gc_${name} INTERFACE ${core_deps} pugixml::pugixml ${GATECRAFT_PLATFORM_LIBS})
  endif()

  if(GATECRAFT_WITH_UI)
    if(ui)
      add_library(gc_${name}_ui STATIC ${ui})
      set_target_properties(gc_${name}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
      target_link_libraries(gc_${name}_ui PUBLIC gc_${name} ${ui_deps}
        Qt6::Core Qt6::Widgets Qt6::Network Qt6::SerialPort)
    else()
      add_library(gc_${name}_ui INTERFACE)
      target_link_libraries(gc_${name}_ui INTERFACE gc_${name} ${ui_deps}
        Qt6::Core Qt6::Widgets Qt6::Network Qt6::SerialPort)
    endif()
  endif()
  set(GATECRAFT_ALL_SUBSYSTEMS ${GATECRAFT_ALL_SUBSYSTEMS} ${name} CACHE INTERNAL "")
  # Read by the layering test (check_layering.cmake).
  set(GATECRAFT_DEPS_${name} "${S_DEPS}" CACHE INTERNAL "")
endfunction()

# Every tests/<name>/*_test.cpp goes into one GoogleTest program <name>_tests;
# every tests/<name>/tst_*.cpp is a QtTest program of its own, run offscreen.
function(gatecraft_tests name)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${name})
  file(GLOB gtests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB qtests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  if(gtests)
    add_executable(${name}_tests ${gtests})
    target_link_libraries(${name}_tests PRIVATE gatecraft_core GTest::gtest GTest::gtest_main GTest::gmock)
    # A cross-built test program sees the host's folders under a drive of its own.
    set(host "${GATECRAFT_HOST_DRIVE}")
    target_compile_definitions(${name}_tests PRIVATE
      GATECRAFT_TEST_DATA="${host}${CMAKE_SOURCE_DIR}/tests/data"
      GATECRAFT_SHARED_TESTDATA="${host}${GATECRAFT_SHARED_TESTDATA}"
      GATECRAFT_BINARY_DIR="${host}${CMAKE_BINARY_DIR}"
      GATECRAFT_SOURCE_DIR="${host}${CMAKE_SOURCE_DIR}")
    if(CMAKE_CROSSCOMPILING)
      # One test per program: each start of an emulated program costs time.
      add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
      set_tests_properties(${name}_tests PROPERTIES
        ENVIRONMENT "GATECRAFT_BINARY_DIR=${host}${CMAKE_BINARY_DIR}" TIMEOUT 600)
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "GATECRAFT_BINARY_DIR=${CMAKE_BINARY_DIR}")
    endif()
  endif()
  if(GATECRAFT_WITH_UI)
    foreach(src IN LISTS qtests)
      get_filename_component(base ${src} NAME_WE)
      set(target ${name}_${base})
      add_executable(${target} ${src})
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${target} PRIVATE gatecraft_ui Qt6::Test)
      target_compile_definitions(${target} PRIVATE
        GATECRAFT_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        GATECRAFT_SHARED_TESTDATA="${GATECRAFT_SHARED_TESTDATA}"
        GATECRAFT_BINARY_DIR="${CMAKE_BINARY_DIR}"
        GATECRAFT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      # End-to-end window tests start the programs: build them first.
      foreach(prog gatecraft-cli gateway-sim Romloader7410 fake-netloader)
        if(TARGET ${prog})
          add_dependencies(${target} ${prog})
        endif()
      endforeach()
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;GATECRAFT_BINARY_DIR=${CMAKE_BINARY_DIR}"
        TIMEOUT 300)
    endforeach()
  endif()
endfunction()
