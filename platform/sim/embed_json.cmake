# Turns the sample desktop into a C++ string so that the programs carry it.
file(READ "${IN}" content)
file(WRITE "${OUT}" "// Generated from sample_desktop.json.\nextern const char* const kSampleDesktopJson;\nconst char* const kSampleDesktopJson = R\"DESKHAND_SAMPLE(${content})DESKHAND_SAMPLE\";\n")
