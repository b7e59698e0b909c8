// Client of the web-search service.
#ifndef TEXTMINING_GOOGLEAPI_H
#define TEXTMINING_GOOGLEAPI_H

extern "C" {

// Asks the search service for up to `limit` results of `query` and hands back
// their titles, snippets and URLs in three new arrays of new texts (malloc'ed;
// the caller frees every text and the arrays). Returns the number of results,
// or -1 when the service is not configured or a request fails (the error is
// written to standard error; the out-parameters are then set to null).
//
// Settings: TEXTMINING_SEARCH_HOST (the service host, e.g. "http://host:port";
// the path "/search/beta2" is appended) and TEXTMINING_SEARCH_KEY (the access
// key), from the environment or from the file named by TEXTMINING_SETTINGS
// (lines "host=..." and "key=...").
int doSearch(const char* query, char*** titles, char*** snippets, char*** urls, int limit);

}

#endif
