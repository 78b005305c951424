// The functions the runtime calls in each library loaded on first use, one
// list per library (SharedLibrary.cpp makes an entry of each). A call of a
// function missing here does not link: add it to its library's list.
#pragma once

// Holds bare function names without signatures, so it needs no library header. Each list applies
// the macro F it is given to every name and puts nothing between the results, so F brings its own
// separator. SharedLibrary.cpp expands each list twice, into a record and jump stub per name and
// into the table of record addresses that binding walks, which keeps the two in step. Binding
// looks up a library's whole list at once, and a single name the installed library lacks fails
// that library. A name listed twice, even in different lists, would define its record twice and
// not compile.
#define MRV_CAIRO_FUNCTIONS(F) \
  F(cairo_arc) F(cairo_clip) F(cairo_close_path) F(cairo_create) F(cairo_destroy) F(cairo_fill) \
  F(cairo_fill_preserve) F(cairo_font_options_create) F(cairo_font_options_destroy) \
  F(cairo_font_options_set_antialias) F(cairo_font_options_set_hint_metrics) \
  F(cairo_font_options_set_hint_style) F(cairo_image_surface_create) F(cairo_image_surface_create_for_data) \
  F(cairo_image_surface_get_data) F(cairo_image_surface_get_stride) F(cairo_line_to) F(cairo_move_to) \
  F(cairo_new_path) F(cairo_paint) F(cairo_paint_with_alpha) F(cairo_pattern_create_for_surface) \
  F(cairo_pattern_destroy) F(cairo_pattern_set_extend) F(cairo_pattern_set_filter) F(cairo_pdf_surface_create) \
  F(cairo_pdf_surface_create_for_stream) F(cairo_pdf_surface_set_metadata) F(cairo_rectangle) \
  F(cairo_region_contains_point) F(cairo_region_contains_rectangle) F(cairo_region_copy) F(cairo_region_create) \
  F(cairo_region_create_rectangle) F(cairo_region_create_rectangles) F(cairo_region_destroy) \
  F(cairo_region_equal) F(cairo_region_get_extents) F(cairo_region_get_rectangle) F(cairo_region_intersect) \
  F(cairo_region_intersect_rectangle) F(cairo_region_is_empty) F(cairo_region_num_rectangles) \
  F(cairo_region_subtract) F(cairo_region_subtract_rectangle) F(cairo_region_translate) F(cairo_region_union) \
  F(cairo_region_union_rectangle) F(cairo_region_xor) F(cairo_reset_clip) F(cairo_restore) F(cairo_save) \
  F(cairo_scale) F(cairo_set_antialias) F(cairo_set_dash) F(cairo_set_fill_rule) F(cairo_set_line_width) \
  F(cairo_set_operator) F(cairo_set_source) F(cairo_set_source_rgb) F(cairo_set_source_surface) \
  F(cairo_show_page) F(cairo_stroke) F(cairo_surface_destroy) F(cairo_surface_finish) F(cairo_surface_flush) \
  F(cairo_surface_mark_dirty) F(cairo_surface_status) F(cairo_surface_write_to_png) F(cairo_translate)

// pango_context_set_round_glyph_positions and pango_font_metrics_get_height came later to Pango
// than the rest. With a Pango that lacks them, LoadSharedLibrary fails for the whole list, not
// just for calls of these two.
#define MRV_PANGO_FUNCTIONS(F) \
  F(pango_attr_list_insert) F(pango_attr_list_new) F(pango_attr_list_unref) F(pango_attr_strikethrough_new) \
  F(pango_attr_underline_new) F(pango_context_list_families) F(pango_context_load_font) \
  F(pango_context_set_language) F(pango_context_set_round_glyph_positions) F(pango_font_describe) F(pango_font_description_free) \
  F(pango_font_description_get_family) F(pango_font_description_new) F(pango_font_description_set_absolute_size) \
  F(pango_font_description_set_family) F(pango_font_description_set_style) F(pango_font_description_set_weight) \
  F(pango_font_family_get_name) F(pango_font_get_metrics) F(pango_font_map_create_context) \
  F(pango_font_metrics_get_height) F(pango_font_metrics_unref) F(pango_glyph_string_get_logical_widths) \
  F(pango_layout_get_baseline) F(pango_layout_get_line_readonly) F(pango_layout_get_lines_readonly) \
  F(pango_layout_get_pixel_extents) F(pango_layout_get_text) F(pango_layout_line_get_pixel_extents) \
  F(pango_layout_new) F(pango_layout_set_attributes) \
  F(pango_language_get_default) F(pango_layout_set_font_description) F(pango_layout_set_single_paragraph_mode) \
  F(pango_layout_set_text)

// Six names, so the table built from this list has a count of 6 and binding makes six lookups. The
// loader maps Pango along with this library, but the entries of the Pango list stay unbound until
// that library is loaded in its own right.
#define MRV_PANGOCAIRO_FUNCTIONS(F) \
  F(pango_cairo_context_set_font_options) F(pango_cairo_context_set_resolution) F(pango_cairo_font_map_get_type) \
  F(pango_cairo_font_map_new) F(pango_cairo_font_map_set_resolution) F(pango_cairo_show_layout)

// gdk_pixbuf_save_to_buffer is variadic. It can share the common entry because the binding path
// restores rax and the argument registers and then jumps, leaving any further arguments on the
// stack where the caller put them.
#define MRV_GDKPIXBUF_FUNCTIONS(F) \
  F(gdk_pixbuf_get_bits_per_sample) F(gdk_pixbuf_get_has_alpha) F(gdk_pixbuf_get_height) \
  F(gdk_pixbuf_get_n_channels) F(gdk_pixbuf_get_pixels) F(gdk_pixbuf_get_rowstride) F(gdk_pixbuf_get_width) \
  F(gdk_pixbuf_loader_close) F(gdk_pixbuf_loader_get_pixbuf) F(gdk_pixbuf_loader_new) \
  F(gdk_pixbuf_loader_set_size) F(gdk_pixbuf_loader_write) F(gdk_pixbuf_new) F(gdk_pixbuf_read_pixels) \
  F(gdk_pixbuf_save_to_buffer)

// The header macros g_signal_connect and G_OBJECT end in g_signal_connect_data and
// g_type_check_instance_cast. The list needs those real functions, since dlsym cannot find a
// macro's name.
#define MRV_GOBJECT_FUNCTIONS(F) \
  F(g_object_unref) F(g_signal_connect_data) F(g_type_check_instance_cast)

// g_free releases memory that the other GLib-based libraries hand out, such as the buffer from
// gdk_pixbuf_save_to_buffer. The loader maps one libglib-2.0.so.0 for them and for these entries,
// so allocation and release meet in the same library.
#define MRV_GLIB_FUNCTIONS(F) \
  F(g_error_free) F(g_free)

// XDestroyImage has no place here because it is a macro that calls through the XImage itself.
// XSetIOErrorExitHandler is a late addition to Xlib, and an libX11 without it fails to load as a
// whole.
#define MRV_X11_FUNCTIONS(F) \
  F(XBell) F(XChangeProperty) F(XCheckIfEvent) F(XCloseDisplay) F(XCloseIM) F(XConfigureWindow) F(XConvertSelection) \
  F(XCreateColormap) F(XCreateFontCursor) F(XCreateIC) F(XCreateImage) F(XCreateSimpleWindow) F(XCreateWindow) \
  F(XDefineCursor) F(XDeleteProperty) F(XDestroyIC) F(XDestroyWindow) F(XExtendedMaxRequestSize) F(XFilterEvent) \
  F(XFlush) F(XFree) F(XFreeColormap) F(XFreeCursor) F(XGetAtomName) F(XGetInputFocus) F(XGetPointerMapping) \
  F(XGetSelectionOwner) F(XGetWindowAttributes) F(XGetWindowProperty) F(XGrabPointer) F(XGrabServer) \
  F(XIconifyWindow) F(XInternAtom) F(XInternAtoms) F(XListPixmapFormats) F(XLookupKeysym) F(XLookupString) \
  F(XMapRaised) F(XMapWindow) F(XMatchVisualInfo) F(XMaxRequestSize) F(XMoveResizeWindow) F(XNextEvent) F(XOpenDisplay) \
  F(XOpenIM) F(XPending) F(XPutImage) F(XQueryPointer) F(XQueryTree) F(XRaiseWindow) F(XRestackWindows) F(XSelectInput) \
  F(XSendEvent) F(XSetClassHint) F(XSetErrorHandler) F(XSetICFocus) F(XSetIOErrorExitHandler) \
  F(XSetIOErrorHandler) F(XSetInputFocus) F(XSetLocaleModifiers) F(XSetSelectionOwner) F(XSetTransientForHint) \
  F(XSetWMNormalHints) F(XSetWMProtocols) F(XStoreName) F(XSync) F(XTranslateCoordinates) F(XUngrabPointer) \
  F(XUngrabServer) F(XUnmapWindow) F(XWarpPointer) F(Xutf8LookupString)

// Binding these proves only that the client library has them. Whether the display supports shaped
// windows is a separate question, which XShapeQueryExtension puts to the server.
#define MRV_XEXT_FUNCTIONS(F) \
  F(XShapeCombineMask) F(XShapeCombineRectangles) F(XShapeQueryExtension)

// sqlite3_bind_double takes its value in xmm0, which is why the binding path must save vector
// registers as well as integer ones. sqlite3_value_double returns in xmm0 straight to the caller,
// as the entry jumps and does not call.
#define MRV_SQLITE_FUNCTIONS(F) \
  F(sqlite3_bind_blob) F(sqlite3_bind_double) F(sqlite3_bind_int64) F(sqlite3_bind_null) \
  F(sqlite3_bind_parameter_count) F(sqlite3_bind_text) F(sqlite3_bind_zeroblob) F(sqlite3_busy_timeout) \
  F(sqlite3_changes) F(sqlite3_close) F(sqlite3_column_bytes) F(sqlite3_column_count) F(sqlite3_column_name) F(sqlite3_column_type) \
  F(sqlite3_column_text) F(sqlite3_column_value) F(sqlite3_db_mutex) F(sqlite3_errcode) F(sqlite3_errmsg) \
  F(sqlite3_extended_result_codes) F(sqlite3_finalize) F(sqlite3_get_autocommit) F(sqlite3_keyword_check) \
  F(sqlite3_last_insert_rowid) F(sqlite3_mutex_enter) F(sqlite3_mutex_leave) F(sqlite3_open_v2) \
  F(sqlite3_prepare_v2) F(sqlite3_reset) F(sqlite3_step) F(sqlite3_value_blob) F(sqlite3_value_bytes) \
  F(sqlite3_value_double) F(sqlite3_value_int64) F(sqlite3_value_text) F(sqlite3_value_type)

// The W suffix is part of the exported name, so SQLGetDiagRec and SQLGetDiagRecW are two functions
// with an entry each. SQLBindParameter has ten arguments, six in registers and four on the stack;
// the binding path takes its own 184 bytes off the stack before the jump, so those four are found
// in place.
#define MRV_ODBC_FUNCTIONS(F) \
  F(SQLAllocHandle) F(SQLBindParameter) F(SQLColAttributeW) F(SQLColumnsW) F(SQLDataSourcesW) F(SQLDescribeColW) \
  F(SQLDisconnect) F(SQLDriverConnectW) F(SQLExecDirectW) F(SQLExecute) F(SQLFetch) F(SQLFreeHandle) \
  F(SQLFreeStmt) F(SQLGetData) F(SQLGetDiagRec) F(SQLGetDiagRecW) F(SQLGetInfoW) F(SQLGetTypeInfoW) \
  F(SQLNumResultCols) F(SQLPrepareW) F(SQLPrimaryKeysW) F(SQLRowCount) F(SQLSetConnectAttr) F(SQLSetEnvAttr) \
  F(SQLStatisticsW) F(SQLTablesW)

// Only functions belong here, because an entry is code that jumps to its target. Data objects such
// as ffi_type_sint32 are fetched by address through SharedLibraryData.
#define MRV_FFI_FUNCTIONS(F) \
  F(ffi_call) F(ffi_prep_cif)
