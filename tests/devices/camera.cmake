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
