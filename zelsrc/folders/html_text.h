// Texts for the HTML pages of a circuit's documentation.
#ifndef ZEL_FOLDERS_HTML_TEXT_H
#define ZEL_FOLDERS_HTML_TEXT_H

// A new string (the caller frees it) with '"', '<', '>', '&' and the Latin-1
// umlauts and sharp s written as HTML entities, and with lineBreaks set each
// line end as "<br>"; none for none.
char* ZelStrToHTMLStr(const char* text, int lineBreaks);

#endif
