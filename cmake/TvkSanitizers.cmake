# TVK_SANITIZE selects the sanitizers of a build: "address,undefined" for the test build,
# "thread" for the concurrency build, empty for a plain build.
set(TVK_SANITIZE "" CACHE STRING "Comma-separated -fsanitize= list (empty: none)")

if(TVK_SANITIZE)
  message(STATUS "Sanitizers: ${TVK_SANITIZE}")
  add_compile_options(-fsanitize=${TVK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TVK_SANITIZE})
endif()
