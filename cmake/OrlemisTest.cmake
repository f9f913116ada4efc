# orlemis_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [UI])
# One executable per unit, registered with ctest. UI tests run offscreen with the
# web engine's sandbox off (it refuses to start as root otherwise), and keep what the
# windows remember in a folder of their own. Every test links the shared test support
# (tests/support, included as <support/...>); UI tests also its window helpers.
function(orlemis_add_test)
  cmake_parse_arguments(T "UI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test orlemis_testsupport ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_UI)
    target_link_libraries(${T_NAME} PRIVATE orlemis_testsupport_ui)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    ORLEMIS_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # Store caches written by tests stay in the build tree.
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
  if(T_UI)
    list(APPEND env "QTWEBENGINE_DISABLE_SANDBOX=1" "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox"
      # What the windows remember goes to the build tree, never to the user's own settings.
      "ORLEMIS_CONFIG_DIR=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-config")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_UI)
    set_tests_properties(${T_NAME} PROPERTIES LABELS ui)
  endif()
endfunction()
