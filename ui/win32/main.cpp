// ROVEXSet.exe: start-up of the native Windows settings editor.
#include "formdialog.h"

#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Themed common controls (the manifest asks for version 6).
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell's folder browser needs COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    runSettingsForm(instance);
    if (SUCCEEDED(com))
        CoUninitialize();
    // The form was the whole program; its result is not looked at.
    return 0;
}
