# cmake -DFILE=path -DEXPECTED=bytes -P CheckSize.cmake
# Fails (and removes FILE, so the next build retries) unless FILE has exactly
# EXPECTED bytes.
file(SIZE ${FILE} actual)
if(NOT actual EQUAL EXPECTED)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE}: ${actual} bytes, expected ${EXPECTED}")
endif()
