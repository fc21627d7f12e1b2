# Run by CPack on the staged files of the Debian package, before it packs them: the parts of a
# Debian package that `cmake --install` has no reason to make.

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

# gzip -n leaves the name and time out of the header, so the same input packs the same.
function(compress_into source target)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# CPack's strip leaves the .comment and .note sections, which a packaged binary does not need.
file(GLOB programs ${root}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_KROMA_STRIP} --remove-section=.comment --remove-section=.note
                          ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE pages ${root}/share/man/*.[1-9])
foreach(page ${pages})
  compress_into(${page} ${page}.gz)
  file(REMOVE ${page})
endforeach()

file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_KROMA_COPYRIGHT} ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(EXISTS ${CPACK_KROMA_CHANGELOG})
  compress_into(${CPACK_KROMA_CHANGELOG} ${doc}/changelog.gz)
else()
  message(WARNING "no ${CPACK_KROMA_CHANGELOG}: the package has no changelog (tools/package.sh "
                  "writes it from CHANGELOG.md)")
endif()
