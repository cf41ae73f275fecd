// Escaping a name for a text node of the picture or the page.
#include "mqdump/markup_text.h"

void print_markup_text(FILE *out, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        if (*p == '&')
            std::fputs("&amp;", out);
        else if (*p == '<')
            std::fputs("&lt;", out);
        else if (*p == '>')
            std::fputs("&gt;", out);
        else if (*p >= 0x20 && *p < 0x7f)
            std::fputc(*p, out);
        else
            std::fputc('?', out);
    }
}
