// The --html page's template, style and script, carried inside the program
// (generated at build time from src/mqdump/html/ by cmake/embed_text.cmake).
#ifndef TRACKWELD_MQDUMP_HTML_ASSETS_H
#define TRACKWELD_MQDUMP_HTML_ASSETS_H

#include <cstddef>

extern const unsigned char html_page_template[];
extern const size_t html_page_template_size;
extern const unsigned char html_page_style[];
extern const size_t html_page_style_size;
extern const unsigned char html_page_script[];
extern const size_t html_page_script_size;

#endif
