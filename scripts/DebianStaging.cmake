# Run by CPack on the staging root just before it builds the Debian package:
# gives the files the shape Debian expects, which a plain cmake --install
# leaves alone for distributions that do this on their own.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "no staging root at ${root}")
endif()

# The program without symbols or the compiler's notes.
execute_process(COMMAND "${CPACK_BREVAR_STRIP}" --strip-all --remove-section=.comment
  "${root}/bin/brevar" COMMAND_ERROR_IS_FATAL ANY)

# Manual pages and the changelog gzipped; -n stores no name or time inside, so
# the package comes out the same from build to build.
foreach(file "${root}/share/man/man1/brevar.1" "${root}/share/doc/brevar/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# What lintian may not say about the board program, with the reasons.
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_BREVAR_LINTIAN_OVERRIDES}"
  "${root}/share/lintian/overrides/brevar" ONLY_IF_DIFFERENT)
