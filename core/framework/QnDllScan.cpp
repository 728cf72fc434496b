/*
 * Finds the folder to scan, from the argument or a folder chooser, lists its "*.so" files and
 * calls tryOne on each, showing progress in a monitor dialog and logging to standard error with
 * the roster's own texts.
 */
#include "QnDllScan.h"

#include "DirectoryListing.h"
#include "ProgressMonitorDlg.h"
#include "qnbase/dirselector.h"

#include <cstdio>

int QnScanFolderForDlls(const char* folder, const SQnDllScanTexts& texts, int depth,
                        const std::function<void(const CString& path, const CString& file)>& tryOne)
{
    CString dir;
    if (folder == NULL) {
        CDirSelectorDialog chooser(texts.chooserPrompt);
        if (!chooser.DoBrowse())
            return 0;
        dir = chooser.GetPath();
    } else {
        dir = folder;
    }
    // A path without a trailing separator gets one so that file names can be appended: "plugins"
    // becomes "plugins/".
    if (dir.IsEmpty() || (dir[dir.GetLength() - 1] != '/' && dir[dir.GetLength() - 1] != '\\'))
        dir += '/';

    CProgressMonitorDlg monitor(NULL);
    monitor.Show();
    monitor.SetInfoText(texts.monitorText);
    fprintf(stderr, "looking in %s for %s\n", (LPCTSTR)dir, texts.lookingFor);

    // Only the files directly in the folder are tried, whatever the depth
    // listed: a recursive walk found nothing more and could take minutes.
    CDirectoryListing listing(dir, "*.so", "*.*", depth);
    CStringArray files;
    // A listing with no file array is treated as a folder without files.
    if (listing.Files() != NULL)
        files.Copy(*listing.Files());
    fputs(texts.testingLine, stderr);

    monitor.SetRange(0, static_cast<int>(files.GetSize()), 1);
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        const CString full = dir + files[i];
        if (texts.echoEachPath)
            fprintf(stderr, "test --> %s", (LPCTSTR)full);
        tryOne(full, files[i]);
        monitor.StepIt();
    }
    fprintf(stderr, "\nEnd Testing\n");
    if (monitor.GetSafeHwnd() != NULL)
        monitor.DestroyWindow();
    // The count is of files listed, whether or not tryOne could use them.
    return static_cast<int>(files.GetSize());
}
