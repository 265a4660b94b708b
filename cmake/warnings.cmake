# Warning flags for every target of the project; MSAKIT_WERROR (on in CI) makes them errors.
set(MSAKIT_WARNINGS -Wall -Wextra -Wpedantic)
if(MSAKIT_WERROR)
  list(APPEND MSAKIT_WARNINGS -Werror)
endif()
add_compile_options(${MSAKIT_WARNINGS})
