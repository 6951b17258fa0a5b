/*
 * Prints an HTML file with WebKitGTK, the engine the app ships, to a PDF
 * file without a dialog (A4, no margins, backgrounds as the page asks).
 * Built and run under Xvfb by paper.browser.test.ts:
 *   webkit-print-to-file in.html out.pdf
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdlib.h>

/* Shared with on_load, which is connected with NULL as its data, so main must set it before the
   load begins. */
static char *out_uri;

static void on_finished(WebKitPrintOperation *op, gpointer data) {
  (void)op;
  (void)data;
  gtk_main_quit();
}

static void on_failed(WebKitPrintOperation *op, GError *err, gpointer data) {
  (void)op;
  (void)data;
  g_printerr("print failed: %s\n", err->message);
  /* Leaving here with status 2 keeps a failed print apart from 1 (wrong arguments) and 0, which
     main returns only once on_finished has stopped the loop. */
  exit(2);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
  (void)data;
  /* The signal fires at several stages of one load; printing at an earlier one would catch an
     incomplete page. */
  if (ev != WEBKIT_LOAD_FINISHED) return;
  WebKitPrintOperation *op = webkit_print_operation_new(view);
  GtkPrintSettings *settings = gtk_print_settings_new();
  /* Naming GTK's file printer is what makes a dialog unnecessary; the URI and the format below
     then say where the output goes and as what. */
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, out_uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(op, settings);
  GtkPageSetup *setup = gtk_page_setup_new();
  GtkPaperSize *a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(op, setup);
  g_signal_connect(op, "finished", G_CALLBACK(on_finished), NULL);
  g_signal_connect(op, "failed", G_CALLBACK(on_failed), NULL);
  /* This only starts the job, which goes on in the main loop, so both handlers have to be
     connected first. */
  webkit_print_operation_print(op);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    g_printerr("usage: %s in.html out.pdf\n", argv[0]);
    return 1;
  }
  gtk_init(&argc, &argv);
  GFile *in = g_file_new_for_commandline_arg(argv[1]);
  GFile *out = g_file_new_for_commandline_arg(argv[2]);
  /* The print setting takes a URI, not a path; going through GFile also resolves a relative
     argument against the current directory. */
  out_uri = g_file_get_uri(out);
  GtkWidget *win = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 900);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_widget_show_all(win);
  char *in_uri = g_file_get_uri(in);
  webkit_web_view_load_uri(view, in_uri);
  gtk_main();
  return 0;
}
