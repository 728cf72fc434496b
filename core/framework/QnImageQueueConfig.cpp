#include "QnImageQueueConfig.h"

// CImageQueueConfigDlg is not built yet: nothing can be confirmed, so the
// queue keeps its settings, as after Cancel.
bool QnRunImageQueueConfigDlg(SQnImageQueueSettings&) { return false; }
