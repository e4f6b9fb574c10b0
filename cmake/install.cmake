# What "cmake --install" (and so the Debian package) puts where. The unit file, the system user
# and the state folder of the service belong to the package: see debian/.

set(TARVEX_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(TARVEX_APP_ID org.tarvex.Tarvex)

install(FILES ${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${TARVEX_DESKTOP_DIR}/icons/${size}x${size}/${TARVEX_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/docs/man/tarvex.1 ${CMAKE_SOURCE_DIR}/docs/man/tarvex-decode.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The manual is built into the program too (Help); here it is for reading without it.
install(FILES ${CMAKE_SOURCE_DIR}/resources/help/manual.html
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)
# The defaults that the program writes into a new home folder, for a user who wants them back.
install(FILES ${CMAKE_SOURCE_DIR}/resources/media/velAlert.wav
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvex/Media)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/velAlertOn.bmp
    ${CMAKE_SOURCE_DIR}/resources/images/velAlertOff.bmp
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvex/Images)
install(FILES ${CMAKE_SOURCE_DIR}/resources/demo/Messages.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvex)

# The programs and the libraries they load, by target: their folders may move. Run at the end
# of the configuration, once every folder has made its targets. The test servers (the gateway
# simulator, dorrel_listen) stay out.
function(tarvex_install_programs)
    foreach(program tarvex tarvex-decode)
        if(TARGET ${program})
            install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        endif()
    endforeach()
    foreach(library dorrel OndraCrypt)
        if(TARGET ${library})
            install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarvex)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvex_install_programs)
