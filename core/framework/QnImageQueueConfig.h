// The queue settings dialog (QnCommonDlg's CImageQueueConfigDlg) behind one
// function, so the queue does not depend on the dialog library being built
// yet. Runs modally without a parent on the calling (GUI) thread.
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
