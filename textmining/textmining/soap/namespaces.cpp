// The XML namespace table of the SOAP runtime (SOAP 1.1 envelope and encoding,
// XML Schema 2001, and "api" for the search service).
#include "soapH.h"
#include "GoogleSearch.nsmap"
