// What the source manager "twain_32.so" offers besides DSM_Entry: the test
// hook that answers its dialogs. Exported with C linkage.
#pragma once

#include "qnmfcgui/wintypes.h"

// The dialogs the manager shows.
#define QN_TWAIN_SOURCE_DIALOG 0 // the source's settings: Scan / Cancel
#define QN_TWAIN_CHOOSER 1       // the manager's source chooser: OK / Cancel

// Called on the GUI thread once a dialog is up, with its window; the hook
// answers it as a user would (sets controls, clicks a button). The dialog
// is shown as usual; the hook only drives it. Null removes the hook.
typedef void (*QnTwainDialogHook)(int kind, HWND dialog, void* context);
extern "C" __attribute__((visibility("default"))) void QnTwainSetDialogHook(QnTwainDialogHook hook, void* context);
typedef void (*QnTwainSetDialogHookFn)(QnTwainDialogHook, void*);

// Control ids of the dialogs, for hooks and tests.
#define QN_TWAIN_IDC_MODE 0x7A11
#define QN_TWAIN_IDC_DEPTH 0x7A12
#define QN_TWAIN_IDC_RESOLUTION 0x7A13
#define QN_TWAIN_IDC_LEFT 0x7A14
#define QN_TWAIN_IDC_TOP 0x7A15
#define QN_TWAIN_IDC_WIDTH 0x7A16
#define QN_TWAIN_IDC_HEIGHT 0x7A17
#define QN_TWAIN_IDC_SOURCES 0x7A21
