// Interface of the web-search service, for soapcpp2 (SOAP 1.1, rpc/encoded).
// The client reads estimatedTotalResultsCount and, of each result element,
// title, snippet and URL.

//gsoap api service name: GoogleSearch
//gsoap api service namespace: urn:GoogleSearch
//gsoap api service style: rpc
//gsoap api service encoding: encoded
//gsoap api schema namespace: urn:GoogleSearch
//gsoap api service method-action: doGoogleSearch urn:GoogleSearchAction

class api__DirectoryCategory {
 public:
  char* fullViewableName;
  char* specialEncoding;
};

class api__ResultElement {
 public:
  char* summary;
  char* URL;
  char* snippet;
  char* title;
  char* cachedSize;
  bool relatedInformationPresent;
  char* hostName;
  api__DirectoryCategory* directoryCategory;
  char* directoryTitle;
};

class api__ResultElementArray {
 public:
  api__ResultElement* __ptr;
  int __size;
};

class api__DirectoryCategoryArray {
 public:
  api__DirectoryCategory* __ptr;
  int __size;
};

class api__GoogleSearchResult {
 public:
  bool documentFiltering;
  char* searchComments;
  int estimatedTotalResultsCount;
  bool estimateIsExact;
  api__ResultElementArray* resultElements;
  char* searchQuery;
  int startIndex;
  int endIndex;
  char* searchTips;
  api__DirectoryCategoryArray* directoryCategories;
  double searchTime;
};

struct api__doGoogleSearchResponse {
  api__GoogleSearchResult* return_;
};

int api__doGoogleSearch(char* key, char* q, int start, int maxResults, bool filter, char* restrict_,
                        bool safeSearch, char* lr, char* ie, char* oe,
                        struct api__doGoogleSearchResponse& response);
