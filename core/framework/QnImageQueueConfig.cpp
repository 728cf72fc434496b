/*
 * Copies the queue settings into the dialog's fields and back, turning bool into BOOL and the int
 * size into the dialog's UINT and back.
 */
#include "QnImageQueueConfig.h"

#include "ImageQueueConfigDlg.h"

bool QnRunImageQueueConfigDlg(SQnImageQueueSettings& settings)
{
    CImageQueueConfigDlg dialog(NULL);
    dialog.m_nMaxSize = static_cast<UINT>(settings.queueSize);
    dialog.m_nWaitTimes = settings.tries;
    dialog.m_dwWaitMilliSec = settings.interval;
    dialog.m_bUnlimitSize = settings.sizeNoLimit ? TRUE : FALSE;
    dialog.m_bWaitNoLimit = settings.waitNoLimit ? TRUE : FALSE;
    // Any result other than OK returns before the copy back.
    if (dialog.DoModal() != IDOK)
        return false;
    settings.queueSize = static_cast<int>(dialog.m_nMaxSize);
    settings.tries = dialog.m_nWaitTimes;
    settings.interval = dialog.m_dwWaitMilliSec;
    settings.sizeNoLimit = dialog.m_bUnlimitSize != FALSE;
    settings.waitNoLimit = dialog.m_bWaitNoLimit != FALSE;
    return true;
}
