# The Debian package: the three programs in /usr/bin, their manual pages, and the
# dialog's desktop entry and icon. Its dependencies come from the libraries the
# programs link (dpkg-shlibdeps), so apt pulls in Qt with it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qrd20-installer_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "qrd20-installer developers <qrd20-installer@example.org>")
# One string with its own line breaks (a list would join with ';'), each line well
# within the 80 columns of the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Finds a QRD 20 preamplifier, surround processor and tuner on a serial\n"
    "port, saves and converts its user settings, reprograms its flash and\n"
    "content EEPROM and verifies everything: a dialog with one button, or\n"
    "the same sequence in a terminal. With a simulated unit (qrd20-sim) and\n"
    "offline utilities (qrd20-tool).")
# Stripped programs and gzip keep the package small and quick to make.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

install(TARGETS qrd20-installer qrd20-tool qrd20-sim RUNTIME DESTINATION bin)

# Manual pages, versioned and compressed as Debian keeps them.
set(QRD_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(QRD_MAN_PAGES)
foreach(program qrd20-installer qrd20-tool qrd20-sim)
    configure_file(${PROJECT_SOURCE_DIR}/res/man/${program}.1.in ${QRD_MAN_DIR}/${program}.1 @ONLY)
    add_custom_command(OUTPUT ${QRD_MAN_DIR}/${program}.1.gz
                       COMMAND gzip -9 -n -c ${program}.1 > ${program}.1.gz
                       DEPENDS ${QRD_MAN_DIR}/${program}.1
                       WORKING_DIRECTORY ${QRD_MAN_DIR} VERBATIM)
    list(APPEND QRD_MAN_PAGES ${QRD_MAN_DIR}/${program}.1.gz)
endforeach()
add_custom_target(qrd_man_pages ALL DEPENDS ${QRD_MAN_PAGES})
install(FILES ${QRD_MAN_PAGES} DESTINATION share/man/man1)

# A version without a Debian revision makes this a native package: its history is
# changelog.gz, beside the machine-readable copyright file.
set(QRD_DEB_DOC_DIR share/doc/${CPACK_PACKAGE_NAME})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/res/deb/changelog > changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/res/deb/changelog
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
add_custom_target(qrd_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/res/deb/copyright
        DESTINATION ${QRD_DEB_DOC_DIR})

# Completion of each program's options, loaded by bash-completion on first use.
foreach(program qrd20-installer qrd20-tool qrd20-sim)
    install(FILES ${PROJECT_SOURCE_DIR}/res/completion/${program}
            DESTINATION share/bash-completion/completions)
endforeach()

# The dialog's menu entry and its icon, drawn by the dialog's own code at build time.
if(TARGET qrd_dialog)
    add_executable(qrd20-gen-icon ${PROJECT_SOURCE_DIR}/tools/gen_icon.cpp)
    target_link_libraries(qrd20-gen-icon PRIVATE qrd_dialog)
    target_include_directories(qrd20-gen-icon PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(qrd20-gen-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    set(QRD_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
    set(QRD_ICON_SIZES 48 256)
    set(QRD_ICON_ARGS)
    set(QRD_ICONS)
    foreach(size ${QRD_ICON_SIZES})
        list(APPEND QRD_ICON_ARGS ${size} ${QRD_ICON_DIR}/${size}.png)
        list(APPEND QRD_ICONS ${QRD_ICON_DIR}/${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${QRD_ICONS}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${QRD_ICON_DIR}
                       # Qt keeps a few allocations to the end; a sanitizer build must not fail on them.
                       COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                               $<TARGET_FILE:qrd20-gen-icon> ${QRD_ICON_ARGS}
                       DEPENDS qrd20-gen-icon VERBATIM)
    add_custom_target(qrd_icons ALL DEPENDS ${QRD_ICONS})
    foreach(size ${QRD_ICON_SIZES})
        install(FILES ${QRD_ICON_DIR}/${size}.png
                DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME qrd20-installer.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/res/qrd20-installer.desktop DESTINATION share/applications)
endif()

if(QRD_BUILD_TESTS)
    # Makes the package from this build into a scratch folder and checks it; installs nothing.
    add_test(NAME package_deb
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check-deb.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 300)
    # The completion scripts against the programs' --help, as built here.
    add_test(NAME bash_completion
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check-completion.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/res/completion)
    set_tests_properties(bash_completion PROPERTIES LABELS package TIMEOUT 120)
endif()
