// A small library with a registration export, for the library-loading tests.
extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
    return 0x1234;
}
