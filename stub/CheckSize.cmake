# cmake -DFILE=path -DEXPECTED=bytes -P CheckSize.cmake
# cmake -DFILE=path -DMAXIMUM=bytes -P CheckSize.cmake
# Fails (and removes FILE, so the next build retries) unless FILE has exactly
# EXPECTED bytes, or at most MAXIMUM.
file(SIZE ${FILE} actual)
if(DEFINED EXPECTED AND NOT actual EQUAL EXPECTED)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE}: ${actual} bytes, expected ${EXPECTED}")
endif()
if(DEFINED MAXIMUM AND actual GREATER MAXIMUM)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE}: ${actual} bytes, more than the cap of ${MAXIMUM}")
endif()
