// The QR-code dialog's window over GTK3: an undecorated window above the others, not resizable,
// centred, painted with cairo (background, the picture centred at its own size, the hint text,
// the close button in layout 1), a GLib timeout for the controller's ticks, and a nested main
// loop that makes it modal on the calling thread. Every decision is the controller's.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstring>
#include <mutex>
#include <string>

#include "port/qrdialog_module.h"

#include "close_hover.xpm"
#include "close_normal.xpm"

namespace {

// The window with a picture is 400 x 400; without one it keeps the template's size.
constexpr int kPictureSide = 400;
constexpr int kEmptyWidth = 267, kEmptyHeight = 276;
// The close button's rectangle in window pixels.
constexpr int kButtonX = 350, kButtonY = 10, kButtonSide = 34;
constexpr char kFont[] = "WenQuanYi Zen Hei";
constexpr char kHint0[] = "\xE6\x8C\x89" "ESC" "\xE9\x94\xAE\xE9\x80\x80\xE5\x87\xBA\xE7\xAD\xBE\xE7\xAB\xA0\xE6\x93\x8D\xE4\xBD\x9C";  // 按ESC键退出签章操作
constexpr char kHint1[] = "\xE8\xAF\xB7\xE4\xBD\xBF\xE7\x94\xA8\xE2\x80\x9C" "Grexa" "\xE2\x80\x9D" "APP"
                          "\xE6\x89\xAB\xE7\xA0\x81";  // 请使用“Grexa”APP扫码

std::once_flag g_initOnce;
int g_initResult = kQrDialogModuleNoDisplay;
pthread_t g_gtkThread;

struct Run {
    const QlQrDialogView* view;
    GMainLoop* loop = nullptr;
    GtkWidget* window = nullptr;
    bool hover = false;
    bool pressedOnButton = false;
    GdkPixbuf* normal = nullptr;
    GdkPixbuf* over = nullptr;

    bool ButtonShown() const { return view->layout != 0; }
    void Log(const char* line) const {
        if (view->log) view->log(view->controller, line);
    }
    // Leaves the nested loop once the controller has ended the dialog.
    void CheckEnded() {
        if (view->ended(view->controller) && loop && g_main_loop_is_running(loop)) g_main_loop_quit(loop);
    }
};

bool InButton(double x, double y) {
    return x >= kButtonX && x < kButtonX + kButtonSide && y >= kButtonY && y < kButtonY + kButtonSide;
}

void SetColour(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

void PaintButton(cairo_t* cr, const Run& run) {
    cairo_save(cr);
    cairo_rectangle(cr, kButtonX, kButtonY, kButtonSide, kButtonSide);
    cairo_clip(cr);
    SetColour(cr, 240, 240, 240);  // the button face shows where the picture is transparent
    cairo_paint(cr);
    // The 36-pixel picture centred on the 34-pixel button.
    gdk_cairo_set_source_pixbuf(cr, run.hover ? run.over : run.normal, kButtonX - 1, kButtonY - 1);
    cairo_paint(cr);
    cairo_restore(cr);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    const std::string path = run.view->picturePath ? run.view->picturePath : "";
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    if (path.empty()) return TRUE;  // no picture: nothing is painted
    // The picture is loaded anew on every paint; one that does not load leaves only the rest.
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    const int layout = run.view->layout;
    if (layout == 0 || layout == 1) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
        if (layout == 0) {
            SetColour(cr, 100, 169, 237);
        } else {
            SetColour(cr, 140, 140, 140);
        }
        cairo_paint(cr);
        if (picture) {
            const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
            // Signed offsets, rounded toward zero: a larger picture is cut on both sides.
            gdk_cairo_set_source_pixbuf(cr, picture, (width - pw) / 2, (height - ph) / 2);
            cairo_paint(cr);
        }
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_font_extents_t fe;
        if (layout == 0) {
            // The glyph outlines filled, em size 17, in the box (115, 5, 200, 20).
            cairo_set_font_size(cr, 17);
            cairo_font_extents(cr, &fe);
            cairo_move_to(cr, 115, 5 + fe.ascent);
            cairo_text_path(cr, kHint0);
            SetColour(cr, 255, 0, 0);
            cairo_fill(cr);
        } else {
            cairo_set_font_size(cr, 23 * 0.86);  // a 23-pixel cell
            cairo_font_extents(cr, &fe);
            cairo_move_to(cr, 66, 20 + fe.ascent);
            SetColour(cr, 255, 255, 255);
            cairo_show_text(cr, kHint1);
        }
    }
    if (run.ButtonShown()) PaintButton(cr, run);
    if (picture) g_object_unref(picture);
    return TRUE;
}

gboolean OnTick(gpointer data) {
    Run& run = *static_cast<Run*>(data);
    run.view->tick(run.view->controller);
    run.CheckEnded();
    return G_SOURCE_CONTINUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    // Escape cancels; Enter and every other key do nothing.
    if (event->keyval == GDK_KEY_Escape) run.view->escape(run.view->controller);
    run.CheckEnded();
    return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    run.view->windowClose(run.view->controller);
    run.CheckEnded();
    return TRUE;  // the window goes when the run ends
}

gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    if (event->button == 1) run.pressedOnButton = run.ButtonShown() && InButton(event->x, event->y);
    return TRUE;
}

gboolean OnRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    if (event->button == 1 && run.pressedOnButton && InButton(event->x, event->y)) {
        run.view->closeButton(run.view->controller);
        run.CheckEnded();
    }
    run.pressedOnButton = false;
    return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    const bool hover = run.ButtonShown() && InButton(event->x, event->y);
    if (hover != run.hover) {
        run.hover = hover;
        gtk_widget_queue_draw_area(widget, kButtonX, kButtonY, kButtonSide, kButtonSide);
    }
    return FALSE;
}

gboolean OnLeave(GtkWidget* widget, GdkEventCrossing*, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    if (run.hover) {
        run.hover = false;
        gtk_widget_queue_draw_area(widget, kButtonX, kButtonY, kButtonSide, kButtonSide);
    }
    return FALSE;
}

bool ViewUsable(const QlQrDialogView* v) {
    return v && v->version == kQrDialogModuleVersion && v->tick && v->escape && v->closeButton && v->windowClose &&
           v->ended && v->tickMs > 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int QlQrDialogInit(void) {
    std::call_once(g_initOnce, [] {
        if (gtk_init_check(nullptr, nullptr)) {
            g_gtkThread = pthread_self();
            g_initResult = kQrDialogModuleOk;
        }
    });
    return g_initResult;
}

extern "C" __attribute__((visibility("default"))) int QlQrDialogRun(const QlQrDialogView* view) {
    if (!ViewUsable(view)) return kQrDialogModuleBadView;
    if (g_initResult != kQrDialogModuleOk) return kQrDialogModuleNoDisplay;
    if (!pthread_equal(pthread_self(), g_gtkThread)) return kQrDialogModuleWrongThread;

    Run run{view};
    run.normal = gdk_pixbuf_new_from_xpm_data(close_normal_xpm);
    run.over = gdk_pixbuf_new_from_xpm_data(close_hover_xpm);
    const bool picture = view->picturePath && *view->picturePath;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    run.window = window;
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, picture ? kPictureSide : kEmptyWidth, picture ? kPictureSide : kEmptyHeight);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &run);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnPress), &run);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnRelease), &run);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), &run);
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), &run);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &run);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &run);

    run.loop = g_main_loop_new(nullptr, FALSE);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    run.Log("CQRCodeShowDlg: window shown");
    const guint timer = g_timeout_add(view->tickMs, OnTick, &run);
    run.CheckEnded();
    if (!view->ended(view->controller)) g_main_loop_run(run.loop);
    g_source_remove(timer);
    gtk_widget_destroy(window);
    // Let the window's destruction reach the display before the caller goes on.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_main_loop_unref(run.loop);
    if (run.normal) g_object_unref(run.normal);
    if (run.over) g_object_unref(run.over);
    return kQrDialogModuleOk;
}
