// The C interface between the library and its QR-code dialog window module
// (libQuilloraQrDialog.so, GTK3, loaded at run time so that the library itself never links GTK).
//
// The module draws the window and runs it modally in a nested main loop on the calling thread;
// the library's controller decides everything: the module calls back for each timer tick and for
// Escape, the close button and the window's close, and leaves its loop once `ended` says so.
#pragma once

extern "C" {

enum { kQrDialogModuleVersion = 1 };

// What the window shows, and the controller's calls. Every call back runs on the calling thread.
struct QlQrDialogView {
    int version;              // kQrDialogModuleVersion
    const char* picturePath;  // the QR-code picture; "" for none (the window keeps its small size)
    int layout;               // 0: blue, red hint, no close button; 1: grey, white hint, close button
    unsigned tickMs;          // the timer period
    void* controller;
    void (*tick)(void* controller);         // one timer tick
    void (*escape)(void* controller);       // the Escape key
    void (*closeButton)(void* controller);  // a click on the close button
    void (*windowClose)(void* controller);  // the window was asked to close
    int (*ended)(void* controller);         // non-zero once the dialog has ended
    void (*log)(void* controller, const char* line);
};

// Module answers.
enum {
    kQrDialogModuleOk = 0,         // init: GTK is up; run: the dialog ran to its end
    kQrDialogModuleNoDisplay = 1,  // init: gtk_init_check failed
    kQrDialogModuleWrongThread = 2,  // run: not the thread on which GTK was started
    kQrDialogModuleBadView = 3     // run: a view of another version, or without its calls
};

// Starts GTK on the calling thread once per process (later calls answer the first result).
typedef int (*QlQrDialogInitFn)(void);
// Shows the window and runs it modally until the controller says it ended.
typedef int (*QlQrDialogRunFn)(const QlQrDialogView* view);

}  // extern "C"
