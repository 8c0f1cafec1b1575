# Laser cameras: the camera wrapper against the simulated camera and against a fake camera speaking the
# control protocol and the scan stream on 127.0.0.1, and the camera thread through a measurement day. The
# thread tests run threads, so they are concurrency tests (they also run under ThreadSanitizer).
if(TARGET tvk_devices AND TARGET opix)
  tvk_add_test(camera_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraThreadTest.cpp
    LIBS tvk_devices
    LABELS concurrency)
endif()

if(TARGET tvk_devices AND TARGET opix)
  tvk_add_test(camera_wrapper_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VarnexWrapSimulationTest.cpp
    LIBS tvk_devices)
endif()

# The wrapper and the camera thread against the fake camera: the library's own camera and grabber, compiled
# from its sources so that the test can point the handshake at a system-chosen port and skip the fixed
# one-second pauses (as the library's own camera tests do); everything the wrapper calls is the library's code.
if(TARGET tvk_devices AND TARGET opix)
  find_package(Qt5 COMPONENTS Core Xml REQUIRED)
  set(camera_library_dir ${PROJECT_SOURCE_DIR}/opix/camera)
  file(GLOB camera_library_sources CONFIGURE_DEPENDS ${camera_library_dir}/*.cpp)
  # The entry functions and the exported type texts stay the library's own.
  list(REMOVE_ITEM camera_library_sources ${camera_library_dir}/OpixApi.cpp ${camera_library_dir}/EthernetCamera.cpp)
  list(APPEND camera_library_sources ${PROJECT_SOURCE_DIR}/opix/format/ImageFormatView.cpp)
  tvk_add_test(camera_loopback_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/VarnexWrapCameraTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/CameraThreadLoopbackTest.cpp
      ${camera_library_sources}
    LIBS tvk_devices opix Qt5::Core Qt5::Xml
    LABELS concurrency)
  if(TARGET camera_loopback_tests)
    target_include_directories(camera_loopback_tests PRIVATE
      ${camera_library_dir} ${PROJECT_SOURCE_DIR}/opix/format ${PROJECT_SOURCE_DIR}/tests/opix/camera
      ${PROJECT_SOURCE_DIR}/tests/opix/format)
  endif()
endif()

# The real program with its right camera pointed at the fake camera over loopback, under packet faults.
if(TARGET opix AND TARGET tvk_trolley)
  tvk_add_core_test(camera_core_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraCoreTest.cpp
    LIBS tvk_threads tvk_trolley opix tvk_fake_card
    LABELS concurrency)
  if(TARGET camera_core_tests)
    target_include_directories(camera_core_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/opix/camera
      ${PROJECT_SOURCE_DIR}/tests/opix/format)
  endif()
endif()
