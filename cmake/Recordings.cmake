# Where the tests and the benchmarks find the recordings of real devices: in the
# repository, so that a plain clone builds and tests with nothing beside it.
set(TOUCHMUTE_RECORDINGS_DIR "${PROJECT_SOURCE_DIR}/tests/recordings")
if(NOT EXISTS "${TOUCHMUTE_RECORDINGS_DIR}/LICENSE")
  message(FATAL_ERROR "the recordings of real devices are missing: no ${TOUCHMUTE_RECORDINGS_DIR}/LICENSE "
                      "(they are part of the repository; is the checkout complete?)")
endif()
