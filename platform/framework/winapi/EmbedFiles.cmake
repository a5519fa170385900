# Writes OUTPUT, a C++ file holding each of FILES as a qvpn::EmbeddedFile named
# kFile_<file name with every non-identifier character as '_'>.
set(content "// Generated from the resource files; do not edit.\n#include \"platform/framework/winapi/Resources.h\"\n\nnamespace qvpn::embedded {\n")
foreach(file ${FILES})
    get_filename_component(name ${file} NAME)
    string(MAKE_C_IDENTIFIER ${name} id)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND content "static const unsigned char kData_${id}[] = {${bytes}};\nextern const EmbeddedFile kFile_${id};\nconst EmbeddedFile kFile_${id} = {kData_${id}, ${size}};\n")
endforeach()
string(APPEND content "} // namespace qvpn::embedded\n")
file(WRITE ${OUTPUT} "${content}")
