# The program's Data folder: a fresh empty database made from the schema and
# the settings rows, the generated sounds, and a copy of every other file of
# data/.
set(QV_DATA_SRC ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(QV_DATA_OUT ${QV_PROGRAM_DIR}/Data)

add_executable(qv_mkdb ${QV_DATA_SRC}/mkdb.cpp)
target_link_libraries(qv_mkdb PRIVATE qv_core)

# Remade only when the schema or the rows change (not when the tool is
# relinked), so a rebuild keeps the database of the build's program folder.
set(_qv_db ${QV_DATA_OUT}/KXClient.mdb)
add_custom_command(
  OUTPUT ${_qv_db}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_qv_db} ${_qv_db}-wal ${_qv_db}-shm ${_qv_db}-journal
  COMMAND qv_mkdb ${_qv_db} ${QV_DATA_SRC}/schema.sql ${QV_DATA_SRC}/settings.sql
  DEPENDS ${QV_DATA_SRC}/schema.sql ${QV_DATA_SRC}/settings.sql
  COMMENT "Making the empty database Data/KXClient.mdb"
  VERBATIM)

# The notification sounds are generated: our own chimes, drawn by qv_mksound.
add_executable(qv_mksound ${QV_DATA_SRC}/mksound.cpp)
set(_qv_data_outputs ${_qv_db})
foreach(_s IN ITEMS notify online)
  add_custom_command(
    OUTPUT ${QV_DATA_OUT}/${_s}.wav
    COMMAND qv_mksound ${_s} ${QV_DATA_OUT}/${_s}.wav
    DEPENDS qv_mksound
    COMMENT "Making the sound Data/${_s}.wav"
    VERBATIM)
  list(APPEND _qv_data_outputs ${QV_DATA_OUT}/${_s}.wav)
endforeach()

file(GLOB_RECURSE _qv_data_files CONFIGURE_DEPENDS RELATIVE ${QV_DATA_SRC} ${QV_DATA_SRC}/*)
list(REMOVE_ITEM _qv_data_files schema.sql settings.sql mkdb.cpp mksound.cpp data.cmake)
foreach(_f IN LISTS _qv_data_files)
  add_custom_command(
    OUTPUT ${QV_DATA_OUT}/${_f}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_DATA_SRC}/${_f} ${QV_DATA_OUT}/${_f}
    DEPENDS ${QV_DATA_SRC}/${_f}
    VERBATIM)
  list(APPEND _qv_data_outputs ${QV_DATA_OUT}/${_f})
endforeach()
add_custom_target(qv_data ALL DEPENDS ${_qv_data_outputs})
# Installed as the program's Data folder (res/install.cmake).
set(QV_DATA_INSTALL_FILES ${_qv_data_outputs})
