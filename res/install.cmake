# The install (cmake --install <build> --prefix P) lays the program out as a
# Linux desktop program, without changing how it finds its files:
#
#   P/bin/<command>              the reader: a link to the executable in its
#                                program folder (QV_INSTALL_COMMAND)
#   P/lib/quorvel/               the program folder, only read at run time:
#                                the reader, KXRes.so, PlugIn/Kestrin and Data,
#                                a link to the data below
#   P/share/quorvel/Data/        page templates, style sheet, ini files,
#                                sounds and the empty database
#   P/share/applications/, P/share/icons/hicolor/, P/share/metainfo/,
#   P/share/man/man1/<command>.1
#
# The program folder stays the folder of the running executable (the link is
# resolved), so the build's folder, a copy of it and an install are read the
# same way; each user's own files live in the user's folders.
set(QV_INSTALL_COMMAND quorvel CACHE STRING "Name of the reader's command in the install's bin/")
set(QV_INSTALL_PROGRAM_DIR lib/quorvel)
set(QV_INSTALL_DATA_DIR share/quorvel)

install(TARGETS Quorvel RUNTIME DESTINATION ${QV_INSTALL_PROGRAM_DIR})
install(TARGETS KXRes LIBRARY DESTINATION ${QV_INSTALL_PROGRAM_DIR})
install(TARGETS Kestrin RUNTIME DESTINATION ${QV_INSTALL_PROGRAM_DIR}/PlugIn)
# What the build made for Data/ (qv_data), never what a run left there.
foreach(_f IN LISTS QV_DATA_INSTALL_FILES)
  file(RELATIVE_PATH _rel ${QV_DATA_OUT} ${_f})
  get_filename_component(_sub ${_rel} DIRECTORY)
  install(FILES ${_f} DESTINATION ${QV_INSTALL_DATA_DIR}/Data/${_sub})
endforeach()
install(CODE "
  set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${_root}/bin\")
  foreach(_pair \"../${QV_INSTALL_PROGRAM_DIR}/${QV_READER_NAME}|bin/${QV_INSTALL_COMMAND}\"
                \"../../${QV_INSTALL_DATA_DIR}/Data|${QV_INSTALL_PROGRAM_DIR}/Data\")
    string(REPLACE \"|\" \";\" _pair \"\${_pair}\")
    list(GET _pair 0 _target)
    list(GET _pair 1 _link)
    message(STATUS \"Installing: \${_root}/\${_link} -> \${_target}\")
    file(REMOVE \"\${_root}/\${_link}\")
    file(CREATE_LINK \"\${_target}\" \"\${_root}/\${_link}\" SYMBOLIC)
  endforeach()
")

# The desktop entry and the metainfo, checked by the tests
# (desktop-file-validate, appstreamcli validate).
configure_file(${QV_RES_DIR}/desktop/org.quorvel.Quorvel.desktop.in
               ${QV_RES_GEN}/${QV_APP_ID}.desktop @ONLY)
configure_file(${QV_RES_DIR}/desktop/org.quorvel.Quorvel.metainfo.xml.in
               ${QV_RES_GEN}/${QV_APP_ID}.metainfo.xml @ONLY)
# The manual page of the command (man 1 <command>).
string(TOUPPER ${QV_INSTALL_COMMAND} QV_INSTALL_COMMAND_UPPER)
configure_file(${QV_RES_DIR}/desktop/quorvel.1.in ${QV_RES_GEN}/${QV_INSTALL_COMMAND}.1 @ONLY)
install(FILES ${QV_RES_GEN}/${QV_INSTALL_COMMAND}.1 DESTINATION share/man/man1)
install(FILES ${QV_RES_GEN}/${QV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${QV_RES_GEN}/${QV_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The program's icon, the Tango theme's news reader (public domain): its
# pictures at the sizes the theme draws, the larger ones rendered from its
# scalable drawing, and the drawing itself.
set(_qv_icon_name apps/internet-news-reader)
set(_qv_icon_outputs)
foreach(_size IN ITEMS 16 22 24 32)
  install(FILES ${QV_ICON_ROOT}/${_size}x${_size}/${_qv_icon_name}.png
          DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME ${QV_APP_ID}.png)
endforeach()
find_program(QV_RSVG_CONVERT rsvg-convert REQUIRED)
foreach(_size IN ITEMS 48 64 128 256)
  set(_png ${QV_RES_GEN}/icons/${_size}/${QV_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_RES_GEN}/icons/${_size}
    COMMAND ${QV_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png}
            ${QV_ICON_ROOT}/scalable/${_qv_icon_name}.svg
    DEPENDS ${QV_ICON_ROOT}/scalable/${_qv_icon_name}.svg
    VERBATIM)
  list(APPEND _qv_icon_outputs ${_png})
  install(FILES ${_png} DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(qv_icons ALL DEPENDS ${_qv_icon_outputs})
install(FILES ${QV_ICON_ROOT}/scalable/${_qv_icon_name}.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${QV_APP_ID}.svg)
