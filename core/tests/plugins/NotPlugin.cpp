// A shared object that is no CAD plug-in at all.
extern "C" __attribute__((visibility("default"))) int QnCadTestNotAPlugin() { return 1; }
