/* The program's version as an ELF note ("FTPVarto", type 1): the two 32-bit
   words of a Windows file version, so that both platforms read it alike. */
#define FTPVARTO_STR2(x) #x
#define FTPVARTO_STR(x) FTPVARTO_STR2(x)

__asm__(".pushsection .note.ftpvarto.version,\"a\",@note\n"
        ".balign 4\n"
        ".long 9\n"
        ".long 8\n"
        ".long 1\n"
        ".asciz \"FTPVarto\"\n"
        ".balign 4\n"
        ".long " FTPVARTO_STR(FTPVARTO_VERSION_MS) "\n"
        ".long " FTPVARTO_STR(FTPVARTO_VERSION_LS) "\n"
        ".popsection\n");
