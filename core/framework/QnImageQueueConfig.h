// The queue settings dialog (QnCommonDlg's CImageQueueConfigDlg) behind one
// function, so the queue's header does not pull in the dialog library. Runs
// modally without a parent (on the GUI thread; a caller on another thread
// waits for it).
#pragma once

#include "qnwin.h"

struct SQnImageQueueSettings {
    int queueSize = 0;
    int tries = 0;
    DWORD interval = 0;
    bool sizeNoLimit = false;
    bool waitNoLimit = false;
};

// Shows the dialog filled from `settings`; true on OK with the entered
// values stored back, false (settings unchanged) otherwise.
bool QnRunImageQueueConfigDlg(SQnImageQueueSettings& settings);
