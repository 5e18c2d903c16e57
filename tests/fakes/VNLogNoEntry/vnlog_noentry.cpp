// A log sink with another entry than "ExtendOutputDebugString".
extern "C" __attribute__((visibility("default"))) void OutputSomethingElse(const char*, ...) {}
