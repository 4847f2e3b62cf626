# Packages made by `cmake --build <dir> --target package`: the settings every package
# shares, then one branch per platform.
set(CPACK_PACKAGE_NAME qrd20-installer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware installer for the QRD 20 home-theatre unit")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
    # A ZIP that unpacks into one folder: the two programs, the README and the
    # notices of the runtime libraries linked into them.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES ON)
    install(TARGETS qrd20-installer qrd20-tool RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/res/RuntimeNotices.txt DESTINATION . RENAME NOTICES.txt)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingDeb.cmake)
endif()

include(CPack)
