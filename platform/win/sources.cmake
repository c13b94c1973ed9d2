# The Windows network layer: Winsock TCP, SChannel TLS and the certificate
# checks and the certificates' facts, with the system libraries they call.
set(FTPVARTO_WIN_TLS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/certificate_facts_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certificate_judge_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schannel_tls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_socket_win.cpp
)
set(FTPVARTO_WIN_TLS_LIBS ws2_32 secur32 crypt32 bcrypt)

function(ftpvarto_add_win_tls target)
  target_sources(${target} PRIVATE ${FTPVARTO_WIN_TLS_SOURCES})
  target_link_libraries(${target} PUBLIC ${FTPVARTO_WIN_TLS_LIBS})
endfunction()
