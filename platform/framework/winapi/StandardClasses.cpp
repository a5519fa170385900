/*
 * Registers the six built-in window classes on the first call; later calls stop at the flag.
 */
#include "platform/framework/winapi/StandardClasses.h"

namespace qvpn {

void RegisterStandardClasses() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const WndClass* cls :
         {&kDialogClass, &kButtonClass, &kStaticClass, &kEditClass, &kComboBoxClass, &kProgressClass})
        RegisterWndClass(cls);
}

} // namespace qvpn
