// libcurl, opened the first time a report is sent rather than linked into the program.
#pragma once

#include "crash/OptionalLibrary.h"

#include <curl/curl.h>

namespace crash {

// The functions of libcurl the senders call, resolved once and kept for the rest of the run.
class CurlLibrary : public OptionalLibraryTable<CurlLibrary> {
public:
    static constexpr const char* role = "network";
    // The soname of the libcurl the build found, so that the same flavour is opened at run time.
    static const char* const soname;

    // One list names the functions: a member of libcurl's own type for each, as curl_<name> without
    // its prefix, and the same list resolves them.
    // clang-format off
#define WARDLINE_CURL_FUNCTIONS(F)                                                                  \
    F(global_init) F(easy_init) F(easy_setopt) F(easy_perform) F(easy_getinfo) F(easy_strerror)      \
    F(easy_cleanup) F(slist_append) F(slist_free_all) F(mime_init) F(mime_free) F(mime_addpart)      \
    F(mime_name) F(mime_data) F(mime_filedata) F(mime_filename) F(mime_type) F(mime_encoder)
    // clang-format on
#define WARDLINE_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    WARDLINE_CURL_FUNCTIONS(WARDLINE_CURL_MEMBER)
#undef WARDLINE_CURL_MEMBER

private:
    friend class OptionalLibraryTable<CurlLibrary>;
    // Resolves the functions and initialises libcurl.
    explicit CurlLibrary(const OptionalLibrary& library);
};

} // namespace crash
