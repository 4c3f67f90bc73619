// libzip, opened the first time a report archive is made rather than linked into the program.
#pragma once

#include "crash/OptionalLibrary.h"

#include <zip.h>

namespace crash {

// The functions of libzip the report archive calls, resolved once and kept for the rest of the run.
class ZipLibrary : public OptionalLibraryTable<ZipLibrary> {
public:
    static constexpr const char* role = "archive";
    // The soname of the libzip the build found.
    static const char* const soname;

    // One list names the functions: a member of libzip's own type for each, as zip_<name> without
    // its prefix, and the same list resolves them.
    // clang-format off
#define WARDLINE_ZIP_FUNCTIONS(F)                                                                   \
    F(open) F(close) F(discard) F(strerror) F(error_init_with_code) F(error_strerror) F(error_fini)  \
    F(source_buffer) F(source_free) F(file_add) F(file_set_encryption) F(fopen_encrypted) F(fread)   \
    F(fclose)
    // clang-format on
#define WARDLINE_ZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
    WARDLINE_ZIP_FUNCTIONS(WARDLINE_ZIP_MEMBER)
#undef WARDLINE_ZIP_MEMBER

private:
    friend class OptionalLibraryTable<ZipLibrary>;
    explicit ZipLibrary(const OptionalLibrary& library);
};

} // namespace crash
