// ThinningAddon: the thinning QnCore's Skeleton processor calls (linked at
// load time), in the form of an SIp run function.
//
// Threads: no state of its own; several threads may run it at once on
// different images.
#pragma once

class CDibImage;
class CStdioEdit;

#define QN_THINNING_EXPORT extern "C" __attribute__((visibility("default")))

// Pixels of grey level 128 and above are the shape; it is thinned to a
// one-pixel skeleton (Zhang-Suen, both sub-passes until nothing changes;
// the outermost rows and columns are never removed) and written white on
// black. 1 when done, 0 for an image without pixels (the console, when not
// null, gets a line).
QN_THINNING_EXPORT int Skeleton(CDibImage* image, CStdioEdit* console);
